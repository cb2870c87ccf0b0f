#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include "server/system/process.h"

namespace {

// The most bytes of one write: no more than a pipe takes at once once poll()
// says it has room, so a write never blocks.
constexpr std::size_t Write_Chunk = PIPE_BUF;

// A stop signal's handler writes a byte here, the one thing it may safely
// do; a thread of the watch reads it and calls the stop.
int Stop_Pipe[2] = {-1, -1};

std::mutex Stop_Lock;
std::function<void()> Stop;  // empty once called or ended

void On_Stop_Signal(int) {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(Stop_Pipe[1], &byte, 1);
  errno = saved;
}

void Wait_For_Stop_Signal() {
  char byte = 0;
  while (::read(Stop_Pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  std::function<void()> stop;
  {
    std::lock_guard<std::mutex> guard(Stop_Lock);
    stop.swap(Stop);
    // Called under the lock, so End_Stop_Requests cannot return meanwhile.
    if (stop) stop();
  }
}

}  // namespace

std::vector<std::string> Program_Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void Ignore_Write_Signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void Watch_Stop_Requests(std::function<void()> stop) {
  if (::pipe2(Stop_Pipe, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot watch for stop signals");
  }
  Stop = std::move(stop);
  struct sigaction action {};
  action.sa_handler = On_Stop_Signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
  // It waits for the process's life: nothing joins it, and once the stop is
  // called or ended it touches nothing.
  std::thread(Wait_For_Stop_Signal).detach();
}

void End_Stop_Requests() {
  std::lock_guard<std::mutex> guard(Stop_Lock);
  Stop = nullptr;
}

long Process_Id() { return static_cast<long>(::getpid()); }

bool Reuse_Listening_Address() { return true; }

std::ptrdiff_t Write_Output(const char* data, std::size_t size, int wait_ms) {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  const int ready = ::poll(&out, 1, wait_ms);
  if (ready < 0 && errno != EINTR) return -1;
  if (ready <= 0) return 0;
  if ((out.revents & (POLLERR | POLLNVAL)) != 0) return -1;
  const ssize_t count = ::write(STDOUT_FILENO, data, std::min(Write_Chunk, size));
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (count <= 0) return -1;
  return count;
}
