#include "tests/library/failing_allocations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/allocation.h"

namespace {

// Allocations still to go before the failing one; negative: none fails. The
// library's threads allocate too, so every count is atomic.
std::atomic<int> allocations_left{-1};
std::atomic<int> allocations_seen{0};
std::atomic<bool> allocation_failed{false};
std::atomic<std::size_t> failed_size{0};

bool Fail_Chosen(std::size_t size) {
  allocations_seen.fetch_add(1);
  if (allocations_left.load() < 0 || allocations_left.fetch_sub(1) != 0) return false;
  failed_size.store(size);
  allocation_failed.store(true);
  return true;
}

// Fails the allocation that comes count allocations from now; -1 fails none.
void Fail_Allocation(int count) {
  allocation_failed.store(false);
  allocations_seen.store(0);
  allocations_left.store(count);
  Set_Alloc_Filter(Fail_Chosen);
}

// How a start-up run's process ends.
constexpr int Exit_Unsound = 1;
constexpr int Exit_One_Failed = 10;
constexpr int Exit_None_Failed = 11;
// No start-up comes near this many allocations: a run past it is a runaway.
constexpr int Start_Up_Allocation_Limit = 100;

int planned_failure = -1;

[[noreturn]] void Run_Start_Up(bool (*start_up)(), int failing) {
  planned_failure = failing;
  Set_Block_Counting(true);
  const bool sound = start_up();
  Set_Alloc_Filter(nullptr);
  const std::ptrdiff_t left = Counted_Blocks();
  if (left != 0) std::cerr << left << " blocks left behind\n";
  if (!sound || left != 0) std::exit(Exit_Unsound);
  std::exit(Allocation_Failed() ? Exit_One_Failed : Exit_None_Failed);
}

}  // namespace

bool Allocation_Failed() { return allocation_failed.load(); }

std::size_t Failed_Allocation_Size() { return failed_size.load(); }

void Begin_Failing() { Fail_Allocation(planned_failure); }

bool Check(bool holds, const char* what) {
  if (!holds) std::cerr << what << "\n";
  return holds;
}

int Fail_Each_Allocation(const std::function<void(bool failing)>& operation,
                         const std::function<void()>& reset, const std::function<void()>& release) {
  // Whatever an earlier test left is not this operation's.
  release();
  int total = 0;
  // Run -1 fails nothing and counts the allocations.
  for (int failing = -1; failing < total; ++failing) {
    SCOPED_TRACE(failing < 0 ? "no allocation failing"
                             : "failing allocation " + std::to_string(failing));
    Set_Block_Counting(true);
    reset();
    Fail_Allocation(failing);
    operation(failing >= 0);
    if (failing < 0) total = allocations_seen.load();
    EXPECT_EQ(Allocation_Failed(), failing >= 0) << "the operation's allocations vary";
    Set_Alloc_Filter(nullptr);
    release();
    EXPECT_EQ(Counted_Blocks(), 0) << "blocks left behind";
    Set_Block_Counting(false);
  }
  return total;
}

void Fail_Each_Start_Up_Allocation(bool (*start_up)()) {
  // A forked process would share the threads' state at the fork; a fresh one
  // shares nothing.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int failing = 0; failing < Start_Up_Allocation_Limit; ++failing) {
    SCOPED_TRACE("failing allocation " + std::to_string(failing));
    // Stays true in the run's own process, which skips the runs before its own.
    bool more = true;
    const auto sound = [&more](int status) {
      more = testing::ExitedWithCode(Exit_One_Failed)(status);
      return more || testing::ExitedWithCode(Exit_None_Failed)(status);
    };
    EXPECT_EXIT(Run_Start_Up(start_up, failing), sound, "");
    if (!more) return;
  }
  ADD_FAILURE() << "start-up made over " << Start_Up_Allocation_Limit << " allocations";
}
