// Winsock's headers before windows.h, which would bring in the old ones.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <climits>
#include <cstring>

#include "platform/allocation.h"
#include "platform/shared.h"

// The system's asynchronous lookup calls, which this toolchain's headers do
// not declare.
extern "C" {
int WSAAPI GetAddrInfoExCancel(LPHANDLE handle);
int WSAAPI GetAddrInfoExOverlappedResult(LPOVERLAPPED overlapped);
}

namespace {

// A cancelled lookup still reports its end; it is waited for this long.
constexpr DWORD Lookup_Cancel_Wait_Ms = 100;
// The longest host name the name service takes.
constexpr std::size_t Host_Name_Limit = 255;

SOCKET As_Socket(Socket_Handle socket) { return static_cast<SOCKET>(socket); }

// A socket is a kernel handle, which is how CancelIoEx takes it.
HANDLE As_Handle(Socket_Handle socket) {
  return reinterpret_cast<HANDLE>(As_Socket(socket));  // NOLINT(performance-no-int-to-ptr)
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
  Wait_Target ended;
  ended.event = operation.overlapped.hEvent;
  const Io_Status status = Wait_For(ended, deadline);
  DWORD flags = 0;
  if (status != Io_Done) {
    CancelIoEx(As_Handle(socket), &operation.overlapped);
    WSAGetOverlappedResult(As_Socket(socket), &operation.overlapped, transferred, TRUE, &flags);
    return status;
  }
  if (!WSAGetOverlappedResult(As_Socket(socket), &operation.overlapped, transferred, FALSE,
                              &flags)) {
    return Io_Error;
  }
  return Io_Done;
}

}  // namespace

// One lookup handed to the system, which does it on a thread of its own and
// sets the event when it ends.
struct Lookup {
  OVERLAPPED overlapped;
  ADDRINFOEXW hints;
  ADDRINFOEXW* result;
  HANDLE cancel;
  bool answered_at_once;  // the system answered before it returned
  wchar_t name[Host_Name_Limit + 1];
};

bool Net_Start() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void Net_Stop() { WSACleanup(); }

Lookup* Start_Lookup(const char* host) {
  const std::size_t name_length = std::strlen(host);
  if (name_length > Host_Name_Limit) return nullptr;
  auto* lookup = static_cast<Lookup*>(Mem_Alloc(sizeof(Lookup)));
  if (lookup == nullptr) return nullptr;
  std::memset(lookup, 0, sizeof(Lookup));
  // Host names are ASCII; each byte becomes the code unit of the same value.
  for (std::size_t i = 0; i < name_length; ++i) {
    lookup->name[i] = static_cast<wchar_t>(static_cast<unsigned char>(host[i]));
  }
  lookup->hints.ai_family = AF_INET;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (lookup->overlapped.hEvent == nullptr) {
    Mem_Free(lookup);
    return nullptr;
  }
  const int started =
      GetAddrInfoExW(lookup->name, nullptr, NS_DNS, nullptr, &lookup->hints, &lookup->result,
                     nullptr, &lookup->overlapped, nullptr, &lookup->cancel);
  if (started != NO_ERROR && started != WSA_IO_PENDING) {
    Free_Lookup(lookup);
    return nullptr;
  }
  lookup->answered_at_once = started == NO_ERROR;
  return lookup;
}

bool Lookup_Finished(Lookup& lookup) {
  return lookup.answered_at_once ||
         WaitForSingleObject(lookup.overlapped.hEvent, 0) == WAIT_OBJECT_0;
}

Wait_Target Lookup_Target(Lookup& lookup) {
  Wait_Target target;
  target.event = lookup.overlapped.hEvent;
  return target;
}

bool Cancel_Lookup(Lookup& lookup) {
  if (GetAddrInfoExCancel(&lookup.cancel) != NO_ERROR) return false;
  return WaitForSingleObject(lookup.overlapped.hEvent, Lookup_Cancel_Wait_Ms) == WAIT_OBJECT_0;
}

bool Lookup_Answer(Lookup& lookup, std::uint32_t* address) {
  const int outcome =
      lookup.answered_at_once ? NO_ERROR : GetAddrInfoExOverlappedResult(&lookup.overlapped);
  for (const ADDRINFOEXW* answer = lookup.result; outcome == NO_ERROR && answer != nullptr;
       // This toolchain declares the link with a misspelt struct name.
       answer = reinterpret_cast<const ADDRINFOEXW*>(answer->ai_next)) {
    if (answer->ai_family != AF_INET || answer->ai_addr == nullptr) continue;
    *address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr;
    return true;
  }
  return false;
}

void Free_Lookup(Lookup* lookup) {
  if (lookup->result != nullptr) FreeAddrInfoExW(lookup->result);
  CloseHandle(lookup->overlapped.hEvent);
  Mem_Free(lookup);
}

Socket_Handle Tcp_Open() {
  const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return No_Socket;
  // Connects and sends return at once and wait for room to send; receives are
  // overlapped operations, which wait for data whatever this mode.
  u_long non_blocking = 1;
  if (ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
    closesocket(socket);
    return No_Socket;
  }
  return static_cast<Socket_Handle>(socket);
}

Progress Start_Connect(Socket_Handle socket, std::uint32_t address, std::uint16_t port) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = address;
  if (connect(As_Socket(socket), reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
    return Progress_Done;
  }
  return WSAGetLastError() == WSAEWOULDBLOCK ? Progress_Blocked : Progress_Failed;
}

bool Connect_Failed(Socket_Handle socket) {
  int error = 0;
  int size = sizeof error;
  return getsockopt(As_Socket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                    &size) != 0 ||
         error != 0;
}

Progress Send_Some(Socket_Handle socket, const char* bytes, std::size_t length, std::size_t* sent) {
  *sent = 0;
  const int piece = length < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(length) : INT_MAX;
  const int n = send(As_Socket(socket), bytes, piece, 0);
  if (n > 0) {
    *sent = static_cast<std::size_t>(n);
    return Progress_Done;
  }
  return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK ? Progress_Blocked : Progress_Failed;
}

Wait_Target Room_To_Send(Socket_Handle socket, bool connecting) {
  Wait_Target target;
  target.socket = socket;
  target.connecting = connecting;
  return target;
}

Io_Status Tcp_Receive(Socket_Handle socket, char* buffer, std::size_t capacity, Deadline deadline,
                      std::size_t* received) {
  *received = 0;
  // A server that never pauses would otherwise keep a reader busy past unload.
  if (Stop_Raised()) return Io_Stopped;
  const int most =
      capacity < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(capacity) : INT_MAX;
  // What is waiting already is taken without an overlapped operation, whose
  // event would have to be made for it.
  const int n = recv(As_Socket(socket), buffer, most, 0);
  if (n >= 0) {
    *received = static_cast<std::size_t>(n);
    return Io_Done;
  }
  if (WSAGetLastError() != WSAEWOULDBLOCK) return Io_Error;
  // A cancelled operation may have taken bytes already, so none is started
  // for a deadline that has passed.
  if (Deadline_Passed(deadline)) return Io_Stalled;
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

Io_Status Tcp_Wait_Either(Socket_Handle socket, Deadline deadline) {
  Wait_Target target = Room_To_Send(socket, false);
  target.receiving = true;
  return Wait_For(target, deadline);
}

void Tcp_Abort(Socket_Handle socket) {
  if (socket == No_Socket) return;
  const linger discard{1, 0};
  setsockopt(As_Socket(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&discard),
             sizeof discard);
  shutdown(As_Socket(socket), SD_BOTH);
  // A receive waiting on the socket ends now, whatever the system makes of
  // the shutdown.
  CancelIoEx(As_Handle(socket), nullptr);
}

void Tcp_Close(Socket_Handle socket) {
  if (socket != No_Socket) closesocket(As_Socket(socket));
}
