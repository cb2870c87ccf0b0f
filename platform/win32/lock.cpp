/*
 * Builds a plain lock straight on a slim lock, and a timed one from a flag that a slim lock
 * guards. The guard is held only briefly, never for as long as the timed lock is owned, so a
 * waiter sleeps on the condition variable and can give up at its deadline.
 */
#include <windows.h>

#include "platform.h"

namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "the lock words hold the system's slim locks and condition variables");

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

bool Timed_Lock::Take_By(Deadline deadline) {
  AcquireSRWLockExclusive(Slim(guard));
  // Checked again after each wake, which may be spurious or come after another thread took the
  // lock.
  while (held && !Deadline_Passed(deadline)) {
    const int left = Ms_Left(deadline);
    SleepConditionVariableSRW(Condition(released), Slim(guard),
                              left < 0 ? INFINITE : static_cast<DWORD>(left), 0);
  }
  // The flag decides, not the clock: a lock found free at the deadline is still taken.
  const bool taken = !held;
  if (taken) held = true;
  ReleaseSRWLockExclusive(Slim(guard));
  return taken;
}

Timed_Hold::Timed_Hold(Timed_Lock& lock) : lock_(lock), owned_(lock.Take_By(No_Deadline)) {}

bool Take_By(Timed_Hold& hold, Deadline deadline) { return hold.Take_By(deadline); }
