#include "streaming/connection.h"

#include <cstdint>

#include "common/build_settings.h"
#include "common/server_interface.h"
#include "streaming/kept_subscriptions.h"

namespace {

// A connect attempt gives up after this long, so a server that swallows
// connections holds the reader no longer.
constexpr int Connect_Limit_Ms = 10000;
// Pause after each connect attempt, outside the lock.
constexpr int Connect_Pause_Ms = 100;

// Serialises the scripts' sends, a script's first attempt, and the installing
// and closing of sockets, and guards the three fields below. The reader never
// needs it to receive, nor to give a new connection its kept lines: it takes
// it only to close its old socket and install a new one, after ending the old
// connection so that a send blocked on it returns. It is held during a connect
// only by a script's first attempt, before any reader exists. Sockets are
// closed only under it, and only by the reader (whose own receive has ended),
// by the first attempt (when there is no socket yet) or at unload, so a send
// never reaches a closed or reused socket.
Timed_Lock connection_lock;
// The socket the scripts send on: the reader's, or the first attempt's.
Socket_Handle server_socket = No_Socket;
bool connect_attempted = false;
bool net_started = false;
// The first attempt's kept lines, one after another; used under connection_lock.
char first_text[Kept_Text_Size];

// What the current connection has been given.
enum class Link {
  Down,    // no connection: a script's line waits for the next one
  Giving,  // the reader is giving it the kept lines: a script's line joins them
  Up,      // it has every kept line: a script sends its own at once
};

// Guards the kept lines, the link and the flag below; held only for a copy.
Lock state_lock;
// Every distinct line a script asked for, sent or not: the server forgets a
// connection's subscriptions with it, and the scripts, which subscribed once,
// cannot know.
Kept_Subscriptions kept_subscriptions;
Link link = Link::Down;
bool reader_started = false;

// The reader's own: its socket, whether it is giving that connection the kept
// lines, and the lines it is sending, of which sent bytes went out.
Socket_Handle reader_socket = No_Socket;
bool reader_giving = false;
char outgoing[Kept_Text_Size];
std::size_t outgoing_length = 0;
std::size_t outgoing_sent = 0;

void Set_Link(Link state) {
  Lock_Hold hold(state_lock);
  link = state;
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
  Set_Link(Link::Down);
  Tcp_Close(server_socket);
  server_socket = No_Socket;
  connect_attempted = true;
  if (!net_started) net_started = Net_Start();
  return net_started;
}

// Makes the first attempt's socket the connection and gives it every kept
// line at once, oldest first; connection_lock held, which keeps every other
// send back meanwhile. No reader receives yet, so the send may wait. A
// connection that misses any line is ended, so that the reader makes another
// rather than serve a stream that lacks some.
void Install_First(Socket_Handle socket, Deadline deadline) {
  server_socket = socket;
  if (socket == No_Socket) return;
  std::size_t length = 0;
  {
    Lock_Hold hold(state_lock);
    Make_All_Due(kept_subscriptions);
    length = Take_Due_Lines(kept_subscriptions, first_text);
    link = Link::Up;
  }
  std::size_t sent = 0;
  if (length > 0 &&
      Tcp_Send(socket, first_text, length,
               Earlier_Deadline(deadline, Deadline_In(Connect_Limit_Ms)), &sent) != Io_Done) {
    Tcp_Abort(socket);
  }
}

// The reader's connect: the old connection closes under the lock, the new one
// is made without it and installed under it again, to be given the kept lines
// while the reader receives.
void Reader_Connect(bool unless_attempted) {
  if (!unless_attempted) {
    // From now on the scripts keep their lines; one that is sending on the
    // old connection stops, so the lock is free soon.
    Set_Link(Link::Down);
    Tcp_Abort(reader_socket);
  }
  bool can_connect = false;
  {
    Timed_Hold hold(connection_lock);
    if (unless_attempted && connect_attempted) {
      reader_socket = server_socket;
      return;
    }
    can_connect = Drop_Connection();
    reader_socket = No_Socket;
  }
  const Socket_Handle socket = can_connect ? Open_Connection(No_Deadline) : No_Socket;
  {
    Timed_Hold hold(connection_lock);
    server_socket = socket;
    reader_socket = socket;
    reader_giving = socket != No_Socket;
    outgoing_length = outgoing_sent = 0;
    if (reader_giving) {
      Lock_Hold state_hold(state_lock);
      Make_All_Due(kept_subscriptions);
      link = Link::Giving;
    }
  }
  // A failed attempt is not tried again at once.
  if (socket == No_Socket) Pause_Ms(Connect_Pause_Ms);
}

// Sends a line on the current connection by the deadline; true when it all
// went out. A connection that is not up by the time the lock is taken has
// the line kept for it.
bool Send_Now(const char* bytes, std::size_t length, Deadline deadline) {
  Timed_Hold hold(connection_lock, std::defer_lock);
  if (!Take_By(hold, deadline) || server_socket == No_Socket) return false;
  {
    Lock_Hold state_hold(state_lock);
    if (link != Link::Up) return false;
  }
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
  Lock_Hold hold(state_lock);
  reader_started = true;
}

bool First_Connect(Deadline deadline) {
  bool connected = false;
  {
    Timed_Hold hold(connection_lock, std::defer_lock);
    if (!Take_By(hold, deadline) || connect_attempted) return false;
    if (Drop_Connection()) Install_First(Open_Connection(deadline), deadline);
    connected = server_socket != No_Socket;
  }
  const int pause = Ms_Left(deadline, Connect_Pause_Ms);
  if (pause > 0) Pause_Ms(pause);
  return connected;
}

Socket_Handle Reader_Socket() { return reader_socket; }

bool Giving_Kept_Lines() { return reader_giving; }

Io_Status Give_Kept_Lines(std::size_t* sent) {
  *sent = 0;
  for (;;) {
    if (outgoing_sent == outgoing_length) {
      // Lines kept meanwhile are due as well; once none is, the scripts send
      // their own, and the reader sends no more on this connection.
      Lock_Hold hold(state_lock);
      outgoing_length = Take_Due_Lines(kept_subscriptions, outgoing);
      outgoing_sent = 0;
      if (outgoing_length == 0) {
        link = Link::Up;
        reader_giving = false;
        return Io_Done;
      }
    }
    std::size_t moved = 0;
    const Io_Status status = Tcp_Send(reader_socket, outgoing + outgoing_sent,
                                      outgoing_length - outgoing_sent, Already_Passed, &moved);
    outgoing_sent += moved;
    *sent += moved;
    if (status != Io_Done) return status;
  }
}

void End_Reader_Connection() { Tcp_Abort(reader_socket); }

bool Subscribe_Line(const char* bytes, std::size_t length, Deadline deadline) {
  Link state = Link::Down;
  bool first_attempt = false;
  {
    Lock_Hold hold(state_lock);
    Keep_Subscription(kept_subscriptions, bytes, length);
    state = link;
    first_attempt = link == Link::Down && !reader_started;
  }
  if (state == Link::Up) return Send_Now(bytes, length, deadline);
  // A connection this attempt makes is given every kept line, this one too.
  return first_attempt && First_Connect(deadline);
}

void Close_Connection() {
  Timed_Hold hold(connection_lock);
  Tcp_Close(server_socket);
  server_socket = No_Socket;
  reader_socket = No_Socket;
  reader_giving = false;
  outgoing_length = outgoing_sent = 0;
  connect_attempted = false;
  if (net_started) Net_Stop();
  net_started = false;
  Lock_Hold state_hold(state_lock);
  Forget_Subscriptions(kept_subscriptions);
  link = Link::Down;
  reader_started = false;
}
