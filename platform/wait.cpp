// The stop signal and every wait of the platform (pauses, socket waits,
// lookup waits), written once over each system's wait step (Wait_Step, in
// <system>/wake.cpp).
#include <atomic>

#include "platform/shared.h"

namespace {

std::atomic<bool> stop_raised{false};

// The longest one step on target may last before the flag and the deadline
// are looked at again.
int Step_Limit_Ms(const Wait_Target& target) {
  if (!Step_Watches_Wake(target)) return Poll_Slice_Ms;
  if (!Wake_Exists()) return Fallback_Slice_Ms;
  return No_Limit;
}

}  // namespace

void Raise_Stop() {
  stop_raised.store(true);
  Set_Wake();
}

bool Stop_Raised() { return stop_raised.load(); }

Io_Status Wait_For(const Wait_Target& target, Deadline deadline) {
  const int limit = Step_Limit_Ms(target);
  for (;;) {
    if (Stop_Raised()) return Io_Stopped;
    if (Deadline_Passed(deadline)) return Io_Stalled;
    const Step_Result step = Wait_Step(target, Ms_Left(deadline, limit));
    if (Stop_Raised()) return Io_Stopped;
    if (step == Step_Ready) return Io_Done;
    if (step == Step_Failed) return Io_Error;
  }
}

// A pause watches nothing, so it ends at its deadline, at the stop signal, or
// early when the wait itself fails; only the stop signal makes it false.
bool Pause_Until(Deadline deadline) { return Wait_For(Wait_Target{}, deadline) != Io_Stopped; }

bool Pause_Ms(int ms) { return Pause_Until(Deadline_In(ms > 0 ? ms : 0)); }
