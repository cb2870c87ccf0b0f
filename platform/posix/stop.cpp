#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform.h"
#include "posix/wake.h"

namespace {

std::atomic<bool> stop_raised{false};
int wake_pipe[2] = {-1, -1};

// When the pipe cannot be made, waits fall back to slices of this length so
// that a raised stop is still seen soon.
constexpr int Fallback_Slice_Ms = 50;

__attribute__((constructor)) void Open_Wake() {
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
}

}  // namespace

int Wake_Fd() { return wake_pipe[0]; }

void Close_Wake() {
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void Raise_Stop() {
  stop_raised.store(true);
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    // The byte is never read, so the pipe stays readable for every later wait.
    ssize_t written = write(wake_pipe[1], &byte, 1);
    (void)written;
  }
}

bool Stop_Raised() { return stop_raised.load(); }

bool Pause_Ms(int ms) {
  const Deadline deadline = Deadline_In(ms);
  for (;;) {
    if (Stop_Raised()) return false;
    const std::int64_t left = deadline - Monotonic_Ms();
    if (left <= 0) return true;
    pollfd wake{Wake_Fd(), POLLIN, 0};
    const int slice = wake.fd >= 0
                          ? static_cast<int>(left)
                          : static_cast<int>(left < Fallback_Slice_Ms ? left : Fallback_Slice_Ms);
    if (poll(&wake, wake.fd >= 0 ? 1 : 0, slice) < 0 && errno != EINTR) return !Stop_Raised();
  }
}
