// ThreadSanitizer as GCC 12 ships it does not intercept
// pthread_mutex_clocklock, which std::timed_mutex calls to wait on the steady
// clock: it cannot see a lock taken with a deadline, and reports races under
// it and unlocks of a mutex it thinks is free. Linked into a test program
// built with it, this definition takes the place of the C library's for
// every module the program loads, and waits through pthread_mutex_timedlock,
// which the sanitizer does intercept.
#include <pthread.h>
#include <time.h>

namespace {

constexpr long long Nanoseconds_Per_Second = 1000000000LL;

long long Nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * Nanoseconds_Per_Second + time.tv_nsec;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_mutex_clocklock(
    pthread_mutex_t* mutex, clockid_t clock, const timespec* deadline) noexcept {
  timespec now{};
  clock_gettime(clock, &now);
  long long left = Nanoseconds(*deadline) - Nanoseconds(now);
  if (left < 0) left = 0;
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  const long long wall_deadline = Nanoseconds(wall) + left;
  const timespec converted{static_cast<time_t>(wall_deadline / Nanoseconds_Per_Second),
                           static_cast<long>(wall_deadline % Nanoseconds_Per_Second)};
  return pthread_mutex_timedlock(mutex, &converted);
}
