// What the calling process holds, for tests that check that a module leaves
// nothing behind when it is unloaded. Host programs only.
#pragma once

#include <cstddef>

// Open handles: descriptors on POSIX, kernel object handles on Windows.
std::size_t Process_Handle_Count();
std::size_t Process_Thread_Count();
// Bytes in use in the process's heaps.
std::size_t Process_Heap_Bytes();
