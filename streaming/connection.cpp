#include "streaming/connection.h"

#include <cstdint>

#include "common/build_settings.h"
#include "common/server_interface.h"
#include "streaming/kept_subscriptions.h"

namespace {

// A connect attempt gives up after this long, so a server that swallows
// connections holds neither the reader nor a subscribing script for longer.
constexpr int Connect_Limit_Ms = 10000;
// Pause after each connect attempt, outside the lock.
constexpr int Connect_Pause_Ms = 100;

// Serialises connect attempts and sends, and guards the state below. It is
// never held during a receive: the reader takes the socket under it and
// receives without it. Sockets are closed only under it, and only by a connect
// attempt of the reader (whose own receive has ended), by the first attempt
// (when there is no socket yet) or at unload, so a send never reaches a
// closed or reused socket.
Timed_Lock connection_lock;
Socket_Handle server_socket = No_Socket;
bool connect_attempted = false;
bool net_started = false;
// Every distinct line sent so far: the server forgets a connection's
// subscriptions with it, and the scripts, which subscribed once, cannot know.
Kept_Subscriptions kept_subscriptions;

// One connect attempt; connection_lock held. A socket whose connect failed is
// not kept: the reader takes the missing socket for a failed receive, and
// sends fail as they would on the dead socket. Without the socket service no
// attempt is made, and the next one starts it again.
void Attempt_Connect(Deadline deadline) {
  Tcp_Close(server_socket);
  server_socket = No_Socket;
  if (!net_started) net_started = Net_Start();
  if (!net_started) return;
  connect_attempted = true;
  deadline = Earlier_Deadline(deadline, Deadline_In(Connect_Limit_Ms));
  std::uint32_t address = 0;
  const Socket_Handle socket = Tcp_Open();
  if (socket != No_Socket && Resolve_Ipv4(Server_Address, &address, deadline) &&
      Tcp_Connect(socket, address, Stream_Port, deadline) == Io_Done) {
    server_socket = socket;
  } else {
    Tcp_Close(socket);
  }
}

// Gives a new connection the lines the last one was given, oldest first;
// connection_lock held. A connection that misses any of them is ended, so the
// reader makes another rather than serve a stream that lacks some.
void Subscribe_Again() {
  const Deadline deadline = Deadline_In(Connect_Limit_Ms);
  for (std::size_t i = 0; i < kept_subscriptions.count && server_socket != No_Socket; ++i) {
    std::size_t sent = 0;
    if (Tcp_Send(server_socket, kept_subscriptions.line[i], kept_subscriptions.length[i], deadline,
                 &sent) != Io_Done) {
      Tcp_Abort(server_socket);
      return;
    }
  }
}

// The pause after a connect attempt, cut short by the caller's deadline.
void Pause_After_Connect(Deadline deadline) {
  const int pause = Ms_Left(deadline, Connect_Pause_Ms);
  if (pause > 0) Pause_Ms(pause);
}

}  // namespace

void Connect_Server() {
  {
    Timed_Hold hold(connection_lock);
    Attempt_Connect(No_Deadline);
    Subscribe_Again();
  }
  Pause_After_Connect(No_Deadline);
}

void First_Connect(Deadline deadline) {
  {
    Timed_Hold hold(connection_lock, std::defer_lock);
    if (!Take_By(hold, deadline) || connect_attempted) return;
    Attempt_Connect(deadline);
  }
  Pause_After_Connect(deadline);
}

Socket_Handle Current_Socket() {
  Timed_Hold hold(connection_lock);
  return server_socket;
}

bool Send_Line(const char* bytes, std::size_t length, Deadline deadline) {
  Timed_Hold hold(connection_lock, std::defer_lock);
  if (!Take_By(hold, deadline) || server_socket == No_Socket) return false;
  std::size_t sent = 0;
  if (Tcp_Send(server_socket, bytes, length, deadline, &sent) == Io_Done) {
    Keep_Subscription(kept_subscriptions, bytes, length);
    return true;
  }
  // The bytes of the next line would complete this one's torn start on the
  // server's side: the connection ends instead, and the reader makes a new one.
  if (sent > 0) Tcp_Abort(server_socket);
  return false;
}

void Close_Connection() {
  Timed_Hold hold(connection_lock);
  Tcp_Close(server_socket);
  server_socket = No_Socket;
  connect_attempted = false;
  Forget_Subscriptions(kept_subscriptions);
  if (net_started) Net_Stop();
  net_started = false;
}
