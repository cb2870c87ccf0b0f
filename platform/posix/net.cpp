/*
 * Carries out name lookups through glibc's asynchronous resolver and TCP calls on non-blocking
 * sockets. A lookup lives in one heap block: Start_Lookup fills it, the library writes its result
 * there, and Free_Lookup releases it once the library is done with it. Connect and send make one
 * attempt and report a Progress, leaving the wait to their caller, while Tcp_Receive loops through
 * Wait_For itself.
 */
#include <cerrno>
#include <csignal>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/allocation.h"
#include "platform/shared.h"

// ThreadSanitizer cannot follow the C library's own lookup thread, so a build
// under it looks names up in place.
#if defined(__SANITIZE_THREAD__)
constexpr bool Lookup_In_Place = true;
#else
constexpr bool Lookup_In_Place = false;
#endif

// One lookup handed to the C library, which does it on a thread of its own.
struct Lookup {
  // The library holds a pointer to this member while the lookup runs, so the block must neither
  // move nor be freed until then.
  gaicb request;
  addrinfo hints;
  int outcome;   // of a lookup made in place
  char name[1];  // the host name, NUL-terminated, runs on past the struct
};

namespace {

int Lookup_Outcome(Lookup& lookup) {
  return Lookup_In_Place ? lookup.outcome : gai_error(&lookup.request);
}

}  // namespace

bool Net_Start() { return true; }

void Net_Stop() {}

Lookup* Start_Lookup(const char* host) {
  const std::size_t name_size = std::strlen(host) + 1;
  // name[1] already lies inside the struct, so this leaves at least one byte spare: "a.b" adds 4
  // bytes for its text and NUL.
  const std::size_t size = sizeof(Lookup) + name_size;
  auto* lookup = static_cast<Lookup*>(Mem_Alloc(size));
  if (lookup == nullptr) return nullptr;
  // Zeroing leaves ar_result null, which tells Free_Lookup that there is no list to free, and
  // clears the hints that getaddrinfo requires to be zero.
  std::memset(lookup, 0, size);
  std::memcpy(lookup->name, host, name_size);
  // Only IPv4 answers may come back, since Lookup_Answer reads ai_addr as a sockaddr_in.
  lookup->hints.ai_family = AF_INET;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->name;
  lookup->request.ar_request = &lookup->hints;
  // In place, this call blocks until the name service answers; the deadline and the stop signal
  // are not looked at meanwhile.
  if (Lookup_In_Place) {
    lookup->outcome =
        getaddrinfo(lookup->name, nullptr, &lookup->hints, &lookup->request.ar_result);
    return lookup;
  }
  gaicb* list[1] = {&lookup->request};
  sigevent no_signal{};
  no_signal.sigev_notify = SIGEV_NONE;
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, &no_signal) != 0) {
    Free_Lookup(lookup);
    return nullptr;
  }
  return lookup;
}

bool Lookup_Finished(Lookup& lookup) { return Lookup_Outcome(lookup) != EAI_INPROGRESS; }

Wait_Target Lookup_Target(Lookup& lookup) {
  Wait_Target target;
  target.lookup = &lookup.request;
  return target;
}

// A lookup that ended meanwhile (EAI_ALLDONE) is the library's no more either.
bool Cancel_Lookup(Lookup& lookup) {
  // EAI_NOTCANCELED gives false: the library may still write to the request, so Resolve_Ipv4 must
  // not free the block.
  const int cancelled = gai_cancel(&lookup.request);
  return cancelled == EAI_CANCELED || cancelled == EAI_ALLDONE;
}

bool Lookup_Answer(Lookup& lookup, std::uint32_t* address) {
  const addrinfo* answer = lookup.request.ar_result;
  if (Lookup_Outcome(lookup) != 0 || answer == nullptr) return false;
  *address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr;
  return true;
}

void Free_Lookup(Lookup* lookup) {
  if (lookup->request.ar_result != nullptr) freeaddrinfo(lookup->request.ar_result);
  Mem_Free(lookup);
}

Socket_Handle Tcp_Open() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd < 0 ? No_Socket : fd;
}

Progress Start_Connect(Socket_Handle socket, std::uint32_t address, std::uint16_t port) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  // The port arrives in host order and is swapped here; the address is already in network order.
  server.sin_port = htons(port);
  server.sin_addr.s_addr = address;
  if (connect(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&server),
              sizeof server) == 0) {
    return Progress_Done;
  }
  // An interrupted connect carries on in the background, so EINTR is waited for like EINPROGRESS,
  // not retried.
  return errno == EINPROGRESS || errno == EINTR ? Progress_Blocked : Progress_Failed;
}

bool Connect_Failed(Socket_Handle socket) {
  int error = 0;
  socklen_t size = sizeof error;
  // Reading SO_ERROR also clears it, so a second call would no longer see the failure.
  return getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
         error != 0;
}

Progress Send_Some(Socket_Handle socket, const char* bytes, std::size_t length, std::size_t* sent) {
  *sent = 0;
  // MSG_NOSIGNAL: a peer that has gone away must not raise SIGPIPE in the host.
  const ssize_t n = send(static_cast<int>(socket), bytes, length, MSG_NOSIGNAL);
  if (n > 0) {
    *sent = static_cast<std::size_t>(n);
    return Progress_Done;
  }
  // Done with *sent at 0: the caller must go by the count, not take Done as progress.
  if (n < 0 && errno == EINTR) return Progress_Done;
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Progress_Failed;
  return Progress_Blocked;
}

// The flag is not needed here: poll reports POLLOUT for room to send and for a finished connect
// alike.
Wait_Target Room_To_Send(Socket_Handle socket, bool) {
  return Wait_Target{static_cast<int>(socket), POLLOUT};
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
    // Going round again checks the stop signal before the next recv.
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Io_Error;
    const Io_Status waited = Wait_For(Wait_Target{static_cast<int>(socket), POLLIN}, deadline);
    if (waited != Io_Done) return waited;
  }
}

Io_Status Tcp_Wait_Either(Socket_Handle socket, Deadline deadline) {
  return Wait_For(Wait_Target{static_cast<int>(socket), POLLIN | POLLOUT}, deadline);
}

void Tcp_Abort(Socket_Handle socket) {
  if (socket == No_Socket) return;
  // Lingering for zero seconds makes the later close drop unsent data and reset the connection,
  // where it would otherwise be sent in the background.
  const linger discard{1, 0};
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &discard, sizeof discard);
  shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void Tcp_Close(Socket_Handle socket) {
  if (socket != No_Socket) close(static_cast<int>(socket));
}
