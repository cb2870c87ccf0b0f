#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include "platform/shared.h"

namespace {

// Becomes readable, and stays readable, once the stop signal is raised; -1
// when it could not be made (waits then look at the flag in slices).
int wake_pipe[2] = {-1, -1};

__attribute__((constructor)) void Open_Wake() {
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
}

}  // namespace

void Close_Wake() {
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void Set_Wake() {
  if (wake_pipe[1] < 0) return;
  const char byte = 1;
  // The byte is never read, so the pipe stays readable for every later wait.
  ssize_t written = write(wake_pipe[1], &byte, 1);
  (void)written;
}

bool Wake_Exists() { return wake_pipe[0] >= 0; }

bool Step_Watches_Wake(const Wait_Target& target) { return target.lookup == nullptr; }

Step_Result Wait_Step(const Wait_Target& target, int ms) {
  if (target.lookup != nullptr) {
    gaicb* list[1] = {target.lookup};
    const timespec slice{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    gai_suspend(list, 1, ms < 0 ? nullptr : &slice);
    return gai_error(target.lookup) != EAI_INPROGRESS ? Step_Ready : Step_Idle;
  }
  // poll passes over an entry whose descriptor is negative: without a socket
  // or a pipe the step is a plain sleep.
  pollfd waits[2] = {{target.fd, target.events, 0}, {wake_pipe[0], POLLIN, 0}};
  if (poll(waits, 2, ms) < 0) return errno == EINTR ? Step_Idle : Step_Failed;
  return waits[0].revents != 0 ? Step_Ready : Step_Idle;
}
