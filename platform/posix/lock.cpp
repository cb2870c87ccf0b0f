#include <chrono>

#include "platform.h"

bool Take_By(Timed_Hold& hold, Deadline deadline) {
  if (deadline == No_Deadline) {
    hold.lock();
    return true;
  }
  const std::int64_t left = deadline - Monotonic_Ms();
  return hold.try_lock_for(std::chrono::milliseconds(left > 0 ? left : 0));
}
