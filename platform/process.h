// The calling process as host programs see it: what it holds, for tests that
// check that a module leaves nothing behind when it is unloaded, and other
// programs it runs. Host programs only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Open handles: descriptors on POSIX, kernel object handles on Windows.
std::size_t Process_Handle_Count();
std::size_t Process_Thread_Count();
// Bytes in use in the process's heaps.
std::size_t Process_Heap_Bytes();
// Bytes of the process resident in memory, after the heap has handed back to
// the system what it can, so that memory freed but kept by the allocator does
// not count.
std::size_t Process_Resident_Bytes();
// Processor time used by every thread of the process so far, user and system
// together, in milliseconds.
std::int64_t Process_Cpu_Ms();

// Runs a program with its arguments and waits for it to end, its standard
// output written to output_file when one is given (created or emptied first).
// Returns its exit status, or -1 when it could not be started or did not end
// normally. No argument may hold a double quote.
int Run_Program(const char* file, const std::vector<std::string>& arguments,
                const char* output_file = nullptr);
