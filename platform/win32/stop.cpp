#include <windows.h>

#include <atomic>

#include "platform.h"
#include "win32/wake.h"

namespace {

std::atomic<bool> stop_raised{false};
HANDLE wake_event = nullptr;

// When the event cannot be made, waits fall back to slices of this length so
// that a raised stop is still seen soon.
constexpr DWORD Fallback_Slice_Ms = 50;

// Made when the module is loaded, before any export can run.
__attribute__((constructor)) void Open_Wake() {
  wake_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

}  // namespace

HANDLE Wake_Event() { return wake_event; }

void Close_Wake() {
  if (wake_event != nullptr) CloseHandle(wake_event);
  wake_event = nullptr;
}

void Raise_Stop() {
  stop_raised.store(true);
  if (wake_event != nullptr) SetEvent(wake_event);
}

bool Stop_Raised() { return stop_raised.load(); }

bool Pause_Ms(int ms) {
  const Deadline deadline = Deadline_In(ms);
  for (;;) {
    if (Stop_Raised()) return false;
    const std::int64_t left = deadline - Monotonic_Ms();
    if (left <= 0) return true;
    DWORD slice = static_cast<DWORD>(left);
    if (wake_event == nullptr) {
      if (slice > Fallback_Slice_Ms) slice = Fallback_Slice_Ms;
      Sleep(slice);
    } else if (WaitForSingleObject(wake_event, slice) == WAIT_FAILED) {
      return !Stop_Raised();
    }
  }
}
