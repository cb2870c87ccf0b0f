#include <chrono>
#include <thread>

#include "platform.h"

namespace {

// How often a wait with a deadline tries the lock again.
constexpr auto Lock_Retry = std::chrono::milliseconds(1);

}  // namespace

// Tried in short slices rather than with a timed lock: the lock is rarely
// contended for long, and thread checkers see every step of a plain try.
bool Take_By(Timed_Hold& hold, Deadline deadline) {
  if (deadline == No_Deadline) {
    hold.lock();
    return true;
  }
  while (!hold.try_lock()) {
    if (Deadline_Passed(deadline)) return false;
    std::this_thread::sleep_for(Lock_Retry);
  }
  return true;
}
