// The deadlines of platform.h: every computation of time left, for both
// systems and the builds above them.
#include <climits>

#include "platform.h"

Deadline Deadline_In(int ms) { return ms < 0 ? No_Deadline : Monotonic_Ms() + ms; }

Deadline Earlier_Deadline(Deadline a, Deadline b) {
  if (a == No_Deadline) return b;
  if (b == No_Deadline) return a;
  return a < b ? a : b;
}

bool Deadline_Passed(Deadline deadline) {
  return deadline != No_Deadline && Monotonic_Ms() >= deadline;
}

int Ms_Left(Deadline deadline, int limit) {
  if (deadline == No_Deadline) return limit;
  const std::int64_t left = deadline - Monotonic_Ms();
  if (left <= 0) return 0;
  if (limit >= 0 && left > limit) return limit;
  // A deadline further off than an int reaches is waited for in parts: every
  // wait is taken again until its deadline.
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}
