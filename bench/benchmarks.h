// The suite's paths, each registered by its own file, and what the suite's
// entry hands them.
//
// Every benchmark is named <path>/<case...>/<implementation>, the
// implementation being "ours", "floor" (the same work written minimally with
// the standard library) or "peer" (another library doing the same work);
// tools/bench_table.py pairs them by that name.
#pragma once

#include <cstddef>

void Register_Pickup_Benchmarks();
void Register_Purge_Benchmarks();
void Register_Query_Benchmarks();
void Register_Filing_Benchmarks();
void Register_Http_Benchmarks();
void Register_Unload_Benchmarks();
void Register_Record_Memory_Benchmarks();

// The child process that measures the peak memory of one exchange: prints
// what it measured and returns the process's exit status.
int Peak_Memory_Main(const char* client, const char* body_bytes);
constexpr const char* Peak_Memory_Flag = "--peak-memory";

// Body sizes the HTTP paths fetch; the server has a reply for each.
constexpr std::size_t Http_Body_Sizes[] = {100, 10 * 1024, 1024 * 1024, 50 * 1024 * 1024};
