// Fails chosen allocations of the library, as a host under memory pressure
// would, and counts the blocks an operation leaves behind.
#pragma once

#include <cstddef>
#include <functional>

// Runs operation once with every allocation succeeding, then once per
// allocation that run made, failing that one alone; operation is told
// whether its run fails one. Each run starts with reset() and ends with
// release(), which frees all that the run holds: every block the hook handed
// out in the run must be back by then. Returns the number of allocations of
// the first run.
int Fail_Each_Allocation(const std::function<void(bool failing)>& operation,
                         const std::function<void()>& reset, const std::function<void()>& release);

// Whether the run's failing allocation has been refused so far.
bool Allocation_Failed();
// The size it asked for, once refused.
std::size_t Failed_Allocation_Size();

// Runs start_up in a process of its own, since unload leaves the stop signal
// raised for good, once per allocation that start_up makes after it calls
// Begin_Failing, failing that one alone, until a run fails none. start_up
// answers whether the module was left as it should be (and says on the
// standard error what was not); every block the hook handed out in the
// process must be back when it returns.
void Fail_Each_Start_Up_Allocation(bool (*start_up)());

// Called by start_up once what it prepares with no allocation failing is in place.
void Begin_Failing();

// Returns holds; says what did not hold on the standard error, which a failed
// start-up run's report shows.
bool Check(bool holds, const char* what);
