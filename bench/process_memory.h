// What the suite measures of its own process's memory, through /proc, beside
// Process_Resident_Bytes of the host side.
#pragma once

#include <cstddef>

// Starts the resident high-water mark afresh from what is resident now.
bool Reset_Peak_Resident();
// The most bytes resident since the last reset.
std::size_t Peak_Resident_Bytes();
// Bytes the heap has handed out and not yet had back, its own overhead
// included.
std::size_t Heap_Bytes_In_Use();
