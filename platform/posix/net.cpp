#include <cerrno>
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

// Waits until the socket is ready for events, the stop signal is raised or
// limit_ms pass without readiness. Returns 0 when ready, or an Io_Status.
long Wait_Ready(Socket_Handle socket, short events, int limit_ms) {
  const long long deadline = limit_ms < 0 ? -1 : Monotonic_Ms() + limit_ms;
  for (;;) {
    if (Stop_Raised()) return Io_Stopped;
    int timeout = -1;
    if (deadline >= 0) {
      const long long left = deadline - Monotonic_Ms();
      if (left <= 0) return Io_Stalled;
      timeout = static_cast<int>(left);
    }
    pollfd waits[2] = {{static_cast<int>(socket), events, 0}, {Wake_Fd(), POLLIN, 0}};
    const nfds_t count = waits[1].fd >= 0 ? 2 : 1;
    if (count == 1 && (timeout < 0 || timeout > 50)) timeout = 50;
    const int ready = poll(waits, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Io_Error;
    }
    if (Stop_Raised()) return Io_Stopped;
    if (ready > 0 && waits[0].revents != 0) return 0;
  }
}

}  // namespace

bool Net_Start() { return true; }

void Net_Stop() {}

bool Resolve_Ipv4(const char* host, std::uint32_t* address) {
  in_addr dotted{};
  if (inet_pton(AF_INET, host, &dotted) == 1) {
    *address = dotted.s_addr;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answer = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &answer) != 0 || answer == nullptr) return false;
  *address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(answer);
  return true;
}

Socket_Handle Tcp_Open() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd < 0 ? No_Socket : fd;
}

long Tcp_Connect(Socket_Handle socket, std::uint32_t address, std::uint16_t port, int limit_ms) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = address;
  if (connect(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&server),
              sizeof server) == 0) {
    return 0;
  }
  if (errno != EINPROGRESS && errno != EINTR) return Io_Error;
  const long waited = Wait_Ready(socket, POLLOUT, limit_ms);
  if (waited != 0) return waited;
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
      error != 0) {
    return Io_Error;
  }
  return 0;
}

long Tcp_Send(Socket_Handle socket, const char* bytes, std::size_t length, int limit_ms) {
  std::size_t sent = 0;
  while (sent < length) {
    // MSG_NOSIGNAL: a peer that has gone away must not raise SIGPIPE in the host.
    const ssize_t n = send(static_cast<int>(socket), bytes + sent, length - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Io_Error;
    const long waited = Wait_Ready(socket, POLLOUT, limit_ms);
    if (waited != 0) return waited;
  }
  return static_cast<long>(sent);
}

long Tcp_Receive(Socket_Handle socket, char* buffer, std::size_t capacity, int limit_ms) {
  for (;;) {
    const ssize_t n = recv(static_cast<int>(socket), buffer, capacity, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Io_Error;
    const long waited = Wait_Ready(socket, POLLIN, limit_ms);
    if (waited != 0) return waited;
  }
}

void Tcp_Close(Socket_Handle socket) {
  if (socket != No_Socket) close(static_cast<int>(socket));
}
