#include "streaming/connection.h"

#include <cstdint>
#include <cstring>

#include "common/build_settings.h"
#include "common/server_interface.h"
#include "streaming/kept_subscriptions.h"

namespace {

// A connect attempt gives up after this long, so a server that swallows
// connections holds the reader no longer.
constexpr int Connect_Limit_Ms = 10000;
// Pause after each connect attempt, outside the lock.
constexpr int Connect_Pause_Ms = 100;

// Serialises sends, and the installing and closing of sockets, and guards the
// state below. It is never held during a receive: the reader takes the socket
// under it and receives without it. It is held during a connect only by a
// script's first attempt, before any reader exists. Sockets are closed only
// under it, and only by the reader (whose own receive has ended), by the
// first attempt (when there is no socket yet) or at unload, so a send never
// reaches a closed or reused socket.
Timed_Lock connection_lock;
Socket_Handle server_socket = No_Socket;
bool connect_attempted = false;
bool net_started = false;
// The kept lines, one after another, as a new connection is given them; used
// under connection_lock.
char kept_text[Kept_Subscription_Limit * Subscription_Line_Size];

// Guards the kept lines and the two flags below; held only for a copy.
Lock kept_lock;
// Every distinct line a script asked for, sent or not: the server forgets a
// connection's subscriptions with it, and the scripts, which subscribed once,
// cannot know.
Kept_Subscriptions kept_subscriptions;
// Whether the current connection was given every line kept before it: a line
// kept afterwards goes out with its own call. Otherwise the next connection
// is given it.
bool lines_given = false;
bool reader_started = false;

// Marks the current connection as given no line, so that a script keeps its
// line for the next one.
void Mark_Connection_Down() {
  Lock_Hold hold(kept_lock);
  lines_given = false;
}

// A new connection to the server, or No_Socket.
Socket_Handle Open_Connection(Deadline deadline) {
  deadline = Earlier_Deadline(deadline, Deadline_In(Connect_Limit_Ms));
  std::uint32_t address = 0;
  const Socket_Handle socket = Tcp_Open();
  if (socket != No_Socket && Resolve_Ipv4(Server_Address, &address, deadline) &&
      Tcp_Connect(socket, address, Stream_Port, deadline) == Io_Done) {
    return socket;
  }
  Tcp_Close(socket);
  return No_Socket;
}

// Closes the connection before a new attempt; connection_lock held. False
// when there is no socket service to attempt it with: the next attempt
// starts it again.
bool Drop_Connection() {
  Mark_Connection_Down();
  Tcp_Close(server_socket);
  server_socket = No_Socket;
  connect_attempted = true;
  if (!net_started) net_started = Net_Start();
  return net_started;
}

// Makes socket the connection and gives it every kept line, oldest first;
// connection_lock held. A connection that misses any of them is ended, so the
// reader makes another rather than serve a stream that lacks some.
void Install_Connection(Socket_Handle socket, Deadline deadline) {
  server_socket = socket;
  if (socket == No_Socket) return;
  std::size_t length = 0;
  {
    Lock_Hold hold(kept_lock);
    for (std::size_t i = 0; i < kept_subscriptions.count; ++i) {
      std::memcpy(kept_text + length, kept_subscriptions.line[i], kept_subscriptions.length[i]);
      length += kept_subscriptions.length[i];
    }
    lines_given = true;
  }
  std::size_t sent = 0;
  if (length > 0 &&
      Tcp_Send(socket, kept_text, length, Earlier_Deadline(deadline, Deadline_In(Connect_Limit_Ms)),
               &sent) != Io_Done) {
    Tcp_Abort(socket);
  }
}

// The reader's connect: the old connection closes under the lock, the new one
// is made without it and installed under it again.
void Reader_Connect(bool unless_attempted) {
  bool can_connect = false;
  {
    Timed_Hold hold(connection_lock);
    if (unless_attempted && connect_attempted) return;
    can_connect = Drop_Connection();
  }
  const Socket_Handle socket = can_connect ? Open_Connection(No_Deadline) : No_Socket;
  {
    Timed_Hold hold(connection_lock);
    Install_Connection(socket, No_Deadline);
  }
  // A failed attempt is not tried again at once; a new connection's lines
  // are taken as they come.
  if (socket == No_Socket) Pause_Ms(Connect_Pause_Ms);
}

// Sends a line on the current connection by the deadline; true when it all
// went out.
bool Send_Now(const char* bytes, std::size_t length, Deadline deadline) {
  Timed_Hold hold(connection_lock, std::defer_lock);
  if (!Take_By(hold, deadline) || server_socket == No_Socket) return false;
  std::size_t sent = 0;
  if (Tcp_Send(server_socket, bytes, length, deadline, &sent) == Io_Done) return true;
  // The bytes of the next line would complete this one's torn start on the
  // server's side: the connection ends instead, and the reader makes a new one.
  if (sent > 0) Tcp_Abort(server_socket);
  return false;
}

}  // namespace

void Connect_First() { Reader_Connect(/*unless_attempted=*/true); }

void Connect_Server() { Reader_Connect(/*unless_attempted=*/false); }

void Mark_Reader_Started() {
  Lock_Hold hold(kept_lock);
  reader_started = true;
}

bool First_Connect(Deadline deadline) {
  bool connected = false;
  {
    Timed_Hold hold(connection_lock, std::defer_lock);
    if (!Take_By(hold, deadline) || connect_attempted) return false;
    if (Drop_Connection()) Install_Connection(Open_Connection(deadline), deadline);
    connected = server_socket != No_Socket;
  }
  const int pause = Ms_Left(deadline, Connect_Pause_Ms);
  if (pause > 0) Pause_Ms(pause);
  return connected;
}

Socket_Handle Current_Socket() {
  Timed_Hold hold(connection_lock);
  return server_socket;
}

bool Subscribe_Line(const char* bytes, std::size_t length, Deadline deadline) {
  bool send_now = false;
  bool first_attempt = false;
  {
    Lock_Hold hold(kept_lock);
    Keep_Subscription(kept_subscriptions, bytes, length);
    send_now = lines_given;
    first_attempt = !lines_given && !reader_started;
  }
  if (send_now) return Send_Now(bytes, length, deadline);
  // A connection this attempt makes is given every kept line, this one too.
  return first_attempt && First_Connect(deadline);
}

void Close_Connection() {
  Timed_Hold hold(connection_lock);
  Tcp_Close(server_socket);
  server_socket = No_Socket;
  connect_attempted = false;
  if (net_started) Net_Stop();
  net_started = false;
  Lock_Hold kept_hold(kept_lock);
  Forget_Subscriptions(kept_subscriptions);
  lines_given = false;
  reader_started = false;
}
