// What a test program can measure of its own process, to show that a module
// leaves nothing behind: resident memory, threads and open descriptors. For
// test programs only; the library never calls these.
#pragma once

#include <cstddef>

// Bytes of the process resident in memory, after the heap has handed back
// to the system every free page it can, so that memory freed but kept by the
// allocator does not count.
std::size_t Resident_Bytes();

// Threads of the process, the calling one included.
std::size_t Thread_Count();

// Open file descriptors of the process: sockets, pipes and files.
std::size_t Open_Descriptor_Count();
