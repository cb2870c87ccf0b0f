#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform.h"
#include "posix/wake.h"

namespace {

// ThreadSanitizer cannot follow the C library's own lookup thread, so a build
// under it looks names up in place.
#if defined(__SANITIZE_THREAD__)
constexpr bool Lookup_In_Place = true;
#else
constexpr bool Lookup_In_Place = false;
#endif

// How often a wait for a lookup looks at the stop signal and its deadline.
constexpr int Lookup_Slice_Ms = 10;

// When the stop pipe cannot be made, socket waits poll the flag this often.
constexpr int Fallback_Slice_Ms = 50;

// One lookup handed to the C library, which does it on a thread of its own.
// The block is the library's until the lookup ends: one abandoned while still
// running is left to it (a few hundred bytes, only when unload or a deadline
// finds a lookup in progress).
struct Lookup {
  gaicb request;
  addrinfo hints;
  char name[1];  // the host name, NUL-terminated, runs on past the struct
};

void Free_Lookup(Lookup* lookup) {
  if (lookup->request.ar_result != nullptr) freeaddrinfo(lookup->request.ar_result);
  std::free(lookup);
}

// Hands the lookup to the C library and waits for it until it is done (and
// no earlier than earliest), the stop signal is raised or the deadline
// passes. Returns the lookup's outcome, or EAI_INPROGRESS when it was given
// up while still running and the block must be left to the library.
int Wait_For_Lookup(Lookup* lookup, std::int64_t earliest, Deadline deadline) {
  lookup->request.ar_name = lookup->name;
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[1] = {&lookup->request};
  sigevent no_signal{};
  no_signal.sigev_notify = SIGEV_NONE;
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, &no_signal) != 0) return EAI_SYSTEM;
  for (;;) {
    const int outcome = gai_error(&lookup->request);
    const bool finished = outcome != EAI_INPROGRESS;
    if (finished && Monotonic_Ms() >= earliest) return outcome;
    if (Stop_Raised() || (deadline != No_Deadline && Monotonic_Ms() >= deadline)) {
      if (finished || gai_cancel(&lookup->request) == EAI_CANCELED) return EAI_CANCELED;
      return EAI_INPROGRESS;
    }
    if (finished) {
      Pause_Ms(Lookup_Slice_Ms);
    } else {
      const timespec slice{0, Lookup_Slice_Ms * 1000000L};
      gai_suspend(list, 1, &slice);
    }
  }
}

// Waits until the socket is ready for events, the stop signal is raised or the
// deadline passes.
Io_Status Wait_Ready(Socket_Handle socket, short events, Deadline deadline) {
  for (;;) {
    if (Stop_Raised()) return Io_Stopped;
    int timeout = -1;
    if (deadline != No_Deadline) {
      const std::int64_t left = deadline - Monotonic_Ms();
      if (left <= 0) return Io_Stalled;
      timeout = left > 1000000 ? 1000000 : static_cast<int>(left);
    }
    pollfd waits[2] = {{static_cast<int>(socket), events, 0}, {Wake_Fd(), POLLIN, 0}};
    const nfds_t count = waits[1].fd >= 0 ? 2 : 1;
    if (count == 1 && (timeout < 0 || timeout > Fallback_Slice_Ms)) timeout = Fallback_Slice_Ms;
    const int ready = poll(waits, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Io_Error;
    }
    if (Stop_Raised()) return Io_Stopped;
    if (ready > 0 && waits[0].revents != 0) return Io_Done;
  }
}

}  // namespace

bool Net_Start() { return true; }

void Net_Stop() {}

bool Resolve_Ipv4(const char* host, std::uint32_t* address, Deadline deadline) {
  in_addr dotted{};
  if (inet_pton(AF_INET, host, &dotted) == 1) {
    *address = dotted.s_addr;
    return true;
  }
  const std::size_t name_size = std::strlen(host) + 1;
  auto* lookup = static_cast<Lookup*>(std::calloc(1, sizeof(Lookup) + name_size));
  if (lookup == nullptr) return false;
  std::memcpy(lookup->name, host, name_size);
  lookup->hints.ai_family = AF_INET;
  lookup->hints.ai_socktype = SOCK_STREAM;
  const std::int64_t earliest = Monotonic_Ms() + Lookup_Delay_Ms;
  int outcome = 0;
  if (Lookup_In_Place) {
    outcome = getaddrinfo(lookup->name, nullptr, &lookup->hints, &lookup->request.ar_result);
    if (!Pause_Ms(Lookup_Delay_Ms)) outcome = EAI_CANCELED;
  } else {
    outcome = Wait_For_Lookup(lookup, earliest, deadline);
    if (outcome == EAI_INPROGRESS) return false;  // the block is the C library's now
  }
  const addrinfo* answer = lookup->request.ar_result;
  const bool found = outcome == 0 && answer != nullptr;
  if (found) *address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr;
  Free_Lookup(lookup);
  return found;
}

Socket_Handle Tcp_Open() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd < 0 ? No_Socket : fd;
}

Io_Status Tcp_Connect(Socket_Handle socket, std::uint32_t address, std::uint16_t port,
                      Deadline deadline) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = address;
  if (connect(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&server),
              sizeof server) == 0) {
    return Io_Done;
  }
  if (errno != EINPROGRESS && errno != EINTR) return Io_Error;
  const Io_Status waited = Wait_Ready(socket, POLLOUT, deadline);
  if (waited != Io_Done) return waited;
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
      error != 0) {
    return Io_Error;
  }
  return Io_Done;
}

Io_Status Tcp_Send(Socket_Handle socket, const char* bytes, std::size_t length, Deadline deadline,
                   std::size_t* sent) {
  *sent = 0;
  while (*sent < length) {
    if (Stop_Raised()) return Io_Stopped;
    // MSG_NOSIGNAL: a peer that has gone away must not raise SIGPIPE in the host.
    const ssize_t n = send(static_cast<int>(socket), bytes + *sent, length - *sent, MSG_NOSIGNAL);
    if (n > 0) {
      *sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Io_Error;
    const Io_Status waited = Wait_Ready(socket, POLLOUT, deadline);
    if (waited != Io_Done) return waited;
  }
  return Io_Done;
}

Io_Status Tcp_Receive(Socket_Handle socket, char* buffer, std::size_t capacity, Deadline deadline,
                      std::size_t* received) {
  *received = 0;
  for (;;) {
    // A server that never pauses would otherwise keep a reader busy past unload.
    if (Stop_Raised()) return Io_Stopped;
    const ssize_t n = recv(static_cast<int>(socket), buffer, capacity, 0);
    if (n >= 0) {
      *received = static_cast<std::size_t>(n);
      return Io_Done;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Io_Error;
    const Io_Status waited = Wait_Ready(socket, POLLIN, deadline);
    if (waited != Io_Done) return waited;
  }
}

void Tcp_Abort(Socket_Handle socket) {
  if (socket == No_Socket) return;
  const linger discard{1, 0};
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &discard, sizeof discard);
  shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void Tcp_Close(Socket_Handle socket) {
  if (socket != No_Socket) close(static_cast<int>(socket));
}
