#include "streaming/connection.h"

#include <cstdint>

#include "common/server_interface.h"

namespace {

// Connect attempts and sends hold connection_lock, so a server that stops
// answering may hold them up this long and no longer.
constexpr int Connect_Limit_Ms = 60000;
constexpr int Send_Limit_Ms = 60000;
// Pause after each connect attempt, outside the lock.
constexpr int Connect_Pause_Ms = 100;

// Serialises connect attempts and sends, and guards the state below. It is
// never held during a receive: the reader takes the socket under it and
// receives without it. Sockets are closed only under it, and only by a connect
// attempt of the reader (whose own receive has ended), by the first attempt
// (when there is no socket yet) or at unload, so a send never reaches a
// closed or reused socket.
Lock connection_lock;
Socket_Handle server_socket = No_Socket;
bool connect_attempted = false;
bool net_started = false;

// One connect attempt; connection_lock held. A socket whose connect failed is
// not kept: the reader takes the missing socket for a failed receive, and
// sends fail as they would on the dead socket.
int Attempt_Connect() {
  Tcp_Close(server_socket);
  server_socket = No_Socket;
  if (!net_started) net_started = Net_Start();
  if (!net_started) return -1;
  connect_attempted = true;
  std::uint32_t address = 0;
  const Socket_Handle socket = Tcp_Open();
  if (socket != No_Socket && Resolve_Ipv4(Server_Address, &address) &&
      Tcp_Connect(socket, address, Stream_Port, Connect_Limit_Ms) == 0) {
    server_socket = socket;
  } else {
    Tcp_Close(socket);
  }
  return 1;
}

}  // namespace

int Connect_Server() {
  int result = 0;
  {
    Lock_Hold hold(connection_lock);
    result = Attempt_Connect();
  }
  Pause_Ms(Connect_Pause_Ms);
  return result;
}

void First_Connect() {
  {
    Lock_Hold hold(connection_lock);
    if (connect_attempted) return;
    Attempt_Connect();
  }
  Pause_Ms(Connect_Pause_Ms);
}

Socket_Handle Current_Socket() {
  Lock_Hold hold(connection_lock);
  return server_socket;
}

bool Send_Line(const char* bytes, std::size_t length) {
  Lock_Hold hold(connection_lock);
  if (server_socket == No_Socket) return false;
  return Tcp_Send(server_socket, bytes, length, Send_Limit_Ms) == static_cast<long>(length);
}

void Close_Connection() {
  Lock_Hold hold(connection_lock);
  Tcp_Close(server_socket);
  server_socket = No_Socket;
  connect_attempted = false;
  if (net_started) Net_Stop();
  net_started = false;
}
