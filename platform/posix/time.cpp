/*
 * Reads two clocks: wall time in seconds, and monotonic milliseconds that setting the date cannot
 * move.
 */
#include <ctime>

#include "platform.h"

std::int64_t Epoch_Seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::int64_t Monotonic_Ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
