#include <windows.h>

#include "platform.h"

namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "the lock words hold the system's slim locks and condition variables");

// A longer wait is cut to this and taken again.
constexpr DWORD Longest_Wait_Ms = 24 * 60 * 60 * 1000;

SRWLOCK* Slim(void*& word) { return reinterpret_cast<SRWLOCK*>(&word); }

CONDITION_VARIABLE* Condition(void*& word) { return reinterpret_cast<CONDITION_VARIABLE*>(&word); }

}  // namespace

void Lock::lock() { AcquireSRWLockExclusive(Slim(word)); }

void Lock::unlock() { ReleaseSRWLockExclusive(Slim(word)); }

void Timed_Lock::Give_Back() {
  AcquireSRWLockExclusive(Slim(guard));
  held = false;
  ReleaseSRWLockExclusive(Slim(guard));
  WakeConditionVariable(Condition(released));
}

bool Timed_Lock::Take_Within(std::int64_t ms) {
  const Deadline deadline = ms < 0 ? No_Deadline : Monotonic_Ms() + ms;
  AcquireSRWLockExclusive(Slim(guard));
  while (held) {
    DWORD wait = INFINITE;
    if (deadline != No_Deadline) {
      const std::int64_t left = deadline - Monotonic_Ms();
      if (left <= 0) break;
      wait = left < Longest_Wait_Ms ? static_cast<DWORD>(left) : Longest_Wait_Ms;
    }
    SleepConditionVariableSRW(Condition(released), Slim(guard), wait, 0);
  }
  const bool taken = !held;
  if (taken) held = true;
  ReleaseSRWLockExclusive(Slim(guard));
  return taken;
}

bool Take_By(Timed_Hold& hold, Deadline deadline) {
  if (deadline == No_Deadline) return hold.Take_Within(-1);
  const std::int64_t left = deadline - Monotonic_Ms();
  return hold.Take_Within(left > 0 ? left : 0);
}
