// Winsock's headers before windows.h, which would bring in the old ones.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "win32/wake.h"

// The system's asynchronous lookup calls, which this toolchain's headers do
// not declare.
extern "C" {
int WSAAPI GetAddrInfoExCancel(LPHANDLE handle);
int WSAAPI GetAddrInfoExOverlappedResult(LPOVERLAPPED overlapped);
}

namespace {

// How often a wait for a lookup looks at its deadline (and, for the test
// seam, at the clock).
constexpr DWORD Lookup_Slice_Ms = 10;
// A cancelled lookup still reports its end; it is waited for this long.
constexpr DWORD Lookup_Cancel_Wait_Ms = 100;
// The longest host name the name service takes.
constexpr std::size_t Host_Name_Limit = 255;

// How often a wait for a connect or for room to send looks at the stop signal
// and its deadline. Such waits are short or rare: a connect on its way, or a
// server that stops reading.
constexpr DWORD Poll_Slice_Ms = 10;

// When the stop event cannot be made, waits for a receive wake this often to
// look at the stop flag.
constexpr DWORD Fallback_Slice_Ms = 50;

SOCKET As_Socket(Socket_Handle socket) { return static_cast<SOCKET>(socket); }

// The milliseconds left before the deadline, at most limit; 0 once it passed.
DWORD Wait_Left(Deadline deadline, DWORD limit) {
  if (deadline == No_Deadline) return limit;
  const std::int64_t left = deadline - Monotonic_Ms();
  if (left <= 0) return 0;
  return left < static_cast<std::int64_t>(limit) ? static_cast<DWORD>(left) : limit;
}

bool Deadline_Passed(Deadline deadline) {
  return deadline != No_Deadline && Monotonic_Ms() >= deadline;
}

// Waits until a connect has finished (connecting) or there is room to send,
// the stop signal is raised or the deadline passes. Only the sender waits
// here, in short slices: an event selected on the socket would take the
// socket's one event selection from the reader receiving on it. A connect
// that failed shows in the exception set.
Io_Status Wait_Writable(Socket_Handle socket, Deadline deadline, bool connecting) {
  for (;;) {
    if (Stop_Raised()) return Io_Stopped;
    if (Deadline_Passed(deadline)) return Io_Stalled;
    const DWORD slice = Wait_Left(deadline, Poll_Slice_Ms);
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(As_Socket(socket), &writable);
    if (connecting) FD_SET(As_Socket(socket), &failed);
    timeval wait{0, static_cast<long>(slice) * 1000};
    const int ready = select(0, nullptr, &writable, &failed, &wait);
    if (ready == SOCKET_ERROR) return Io_Error;
    if (ready > 0) return FD_ISSET(As_Socket(socket), &failed) ? Io_Error : Io_Done;
  }
}

// One overlapped operation's record and the event it sets when it ends.
struct Operation {
  OVERLAPPED overlapped{};
  Operation() { overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Operation() {
    if (overlapped.hEvent != nullptr) CloseHandle(overlapped.hEvent);
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
};

// Waits for an overlapped operation to end, the stop signal or the deadline.
// An operation given up on is cancelled and waited for, since the system
// writes into its buffer and record until it has ended.
Io_Status Finish_Operation(Socket_Handle socket, Operation& operation, Deadline deadline,
                           DWORD* transferred) {
  const HANDLE waits[2] = {operation.overlapped.hEvent, Wake_Event()};
  const DWORD count = waits[1] != nullptr ? 2 : 1;
  Io_Status status = Io_Done;
  for (;;) {
    if (Stop_Raised()) {
      status = Io_Stopped;
      break;
    }
    if (Deadline_Passed(deadline)) {
      status = Io_Stalled;
      break;
    }
    const DWORD wait = Wait_Left(deadline, count == 2 ? INFINITE : Fallback_Slice_Ms);
    const DWORD woken = WaitForMultipleObjects(count, waits, FALSE, wait);
    if (woken == WAIT_OBJECT_0) break;
    if (woken == WAIT_FAILED) {
      status = Io_Error;
      break;
    }
  }
  DWORD flags = 0;
  if (status != Io_Done) {
    CancelIoEx(reinterpret_cast<HANDLE>(As_Socket(socket)), &operation.overlapped);
    WSAGetOverlappedResult(As_Socket(socket), &operation.overlapped, transferred, TRUE, &flags);
    return status;
  }
  if (!WSAGetOverlappedResult(As_Socket(socket), &operation.overlapped, transferred, FALSE,
                              &flags)) {
    return Io_Error;
  }
  return Io_Done;
}

// One lookup handed to the system, which does it on a thread of its own and
// sets the event when it ends. The block is the system's until then: one that
// is abandoned and cannot be cancelled is left to it, event included (a few
// hundred bytes and a handle, only when unload or a deadline finds a lookup in
// progress), so that the system never writes into freed memory or sets a
// closed handle's event.
struct Lookup {
  OVERLAPPED overlapped;
  ADDRINFOEXW hints;
  ADDRINFOEXW* result;
  HANDLE cancel;
  wchar_t name[Host_Name_Limit + 1];
};

void Free_Lookup(Lookup* lookup) {
  if (lookup->result != nullptr) FreeAddrInfoExW(lookup->result);
  CloseHandle(lookup->overlapped.hEvent);
  std::free(lookup);
}

bool Lookup_Ended(const Lookup& lookup) {
  return WaitForSingleObject(lookup.overlapped.hEvent, 0) == WAIT_OBJECT_0;
}

// Gives an unfinished lookup up; true when the system is done with it.
bool Cancel_Lookup(Lookup* lookup) {
  if (GetAddrInfoExCancel(&lookup->cancel) != NO_ERROR) return false;
  return WaitForSingleObject(lookup->overlapped.hEvent, Lookup_Cancel_Wait_Ms) == WAIT_OBJECT_0;
}

}  // namespace

bool Net_Start() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void Net_Stop() { WSACleanup(); }

bool Resolve_Ipv4(const char* host, std::uint32_t* address, Deadline deadline) {
  in_addr dotted{};
  if (inet_pton(AF_INET, host, &dotted) == 1) {
    *address = dotted.s_addr;
    return true;
  }
  const std::size_t name_length = std::strlen(host);
  if (name_length > Host_Name_Limit) return false;
  auto* lookup = static_cast<Lookup*>(std::calloc(1, sizeof(Lookup)));
  if (lookup == nullptr) return false;
  // Host names are ASCII; each byte becomes the code unit of the same value.
  for (std::size_t i = 0; i < name_length; ++i) {
    lookup->name[i] = static_cast<wchar_t>(static_cast<unsigned char>(host[i]));
  }
  lookup->hints.ai_family = AF_INET;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (lookup->overlapped.hEvent == nullptr) {
    std::free(lookup);
    return false;
  }
  const int started =
      GetAddrInfoExW(lookup->name, nullptr, NS_DNS, nullptr, &lookup->hints, &lookup->result,
                     nullptr, &lookup->overlapped, nullptr, &lookup->cancel);
  if (started != NO_ERROR && started != WSA_IO_PENDING) {
    Free_Lookup(lookup);
    return false;
  }
  const std::int64_t earliest = Monotonic_Ms() + Lookup_Delay_Ms;
  for (;;) {
    const bool finished = started == NO_ERROR || Lookup_Ended(*lookup);
    if (finished && Monotonic_Ms() >= earliest) break;
    if (Stop_Raised() || Deadline_Passed(deadline)) {
      if (finished || Cancel_Lookup(lookup)) Free_Lookup(lookup);
      return false;
    }
    if (finished) {
      Pause_Ms(static_cast<int>(Lookup_Slice_Ms));
    } else {
      const HANDLE waits[2] = {lookup->overlapped.hEvent, Wake_Event()};
      WaitForMultipleObjects(waits[1] != nullptr ? 2 : 1, waits, FALSE,
                             Wait_Left(deadline, Lookup_Slice_Ms));
    }
  }
  const int outcome =
      started == NO_ERROR ? NO_ERROR : GetAddrInfoExOverlappedResult(&lookup->overlapped);
  bool found = false;
  for (const ADDRINFOEXW* answer = lookup->result; outcome == NO_ERROR && answer != nullptr;
       // This toolchain declares the link with a misspelt struct name.
       answer = reinterpret_cast<const ADDRINFOEXW*>(answer->ai_next)) {
    if (answer->ai_family != AF_INET || answer->ai_addr == nullptr) continue;
    *address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr;
    found = true;
    break;
  }
  Free_Lookup(lookup);
  return found;
}

Socket_Handle Tcp_Open() {
  const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return No_Socket;
  // Connects and sends return at once and wait in Wait_Writable; receives are
  // overlapped operations, which wait for data whatever this mode.
  u_long non_blocking = 1;
  if (ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
    closesocket(socket);
    return No_Socket;
  }
  return static_cast<Socket_Handle>(socket);
}

Io_Status Tcp_Connect(Socket_Handle socket, std::uint32_t address, std::uint16_t port,
                      Deadline deadline) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = address;
  if (connect(As_Socket(socket), reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
    return Io_Done;
  }
  if (WSAGetLastError() != WSAEWOULDBLOCK) return Io_Error;
  const Io_Status waited = Wait_Writable(socket, deadline, true);
  if (waited != Io_Done) return waited;
  int error = 0;
  int size = sizeof error;
  if (getsockopt(As_Socket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
          0 ||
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
    const std::size_t left = length - *sent;
    const int piece = left < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(left) : INT_MAX;
    const int n = send(As_Socket(socket), bytes + *sent, piece, 0);
    if (n > 0) {
      *sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return Io_Error;
    const Io_Status waited = Wait_Writable(socket, deadline, false);
    if (waited != Io_Done) return waited;
  }
  return Io_Done;
}

Io_Status Tcp_Receive(Socket_Handle socket, char* buffer, std::size_t capacity, Deadline deadline,
                      std::size_t* received) {
  *received = 0;
  // A server that never pauses would otherwise keep a reader busy past unload.
  if (Stop_Raised()) return Io_Stopped;
  Operation operation;
  if (operation.overlapped.hEvent == nullptr) return Io_Error;
  WSABUF piece{capacity < ULONG_MAX ? static_cast<ULONG>(capacity) : ULONG_MAX, buffer};
  DWORD flags = 0;
  if (WSARecv(As_Socket(socket), &piece, 1, nullptr, &flags, &operation.overlapped, nullptr) != 0 &&
      WSAGetLastError() != WSA_IO_PENDING) {
    return Io_Error;
  }
  DWORD transferred = 0;
  const Io_Status status = Finish_Operation(socket, operation, deadline, &transferred);
  if (status == Io_Done) *received = transferred;
  return status;
}

void Tcp_Abort(Socket_Handle socket) {
  if (socket == No_Socket) return;
  const linger discard{1, 0};
  setsockopt(As_Socket(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&discard),
             sizeof discard);
  shutdown(As_Socket(socket), SD_BOTH);
  // A receive waiting on the socket ends now, whatever the system makes of
  // the shutdown.
  CancelIoEx(reinterpret_cast<HANDLE>(As_Socket(socket)), nullptr);
}

void Tcp_Close(Socket_Handle socket) {
  if (socket != No_Socket) closesocket(As_Socket(socket));
}
