// The stream side: clients send subscription lines and get, on the same
// connection, lines that begin with each subscription's key: sent as the
// synthetic price path ticks, replayed at their recorded pace, or relayed
// from the upstream server while it is recorded.
#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>

#include "common/server_interface.h"
#include "server/log.h"
#include "server/net/listening.h"
#include "server/net/server.h"
#include "server/net/upstream.h"
#include "server/protocol/line_reader.h"
#include "server/protocol/subscription_line.h"
#include "server/sources/faults.h"
#include "server/sources/stream_lines.h"

namespace {

constexpr std::size_t Read_Size = 4096;
// The most subscriptions of one connection; later ones are ignored.
constexpr std::size_t Subscription_Limit = 64;
// The most bytes waiting to be written to a client that reads slowly; lines
// beyond it are dropped, as a feed drops ticks a client cannot take.
constexpr std::size_t Output_Limit = std::size_t{1024} * 1024;
// The most bytes waiting to be written to the upstream server of --record.
// Only subscription lines go there, so an upstream server that leaves this
// much unread has stopped reading: its client is closed with it.
constexpr std::size_t Upstream_Output_Limit = std::size_t{64} * 1024;
// The most bytes of an upstream line held until its line feed; a longer
// piece is relayed as it stands and not recorded.
constexpr std::size_t Upstream_Line_Limit = std::size_t{64} * 1024;
// A buffer emptied by a completed write keeps its memory up to this size and
// gives back the rest, so a burst does not stay with its connection.
constexpr std::size_t Kept_Buffer_Size = std::size_t{64} * 1024;
// The kernel's send buffer of an upstream connection.
constexpr int Kernel_Upstream_Buffer = 16 * 1024;
// How long a connection may stay without a valid subscription before it is
// closed, so idle connections cannot hold every client slot.
constexpr int Subscription_Wait_S = 10;
// How long lines may wait for a client that takes none of them before it is
// closed: a client that subscribes and stops reading would otherwise hold its
// slot for as long as it likes.
constexpr int Unread_Limit_S = 10;
// The most bytes of an over-long subscription line quoted in the log.
constexpr std::size_t Quoted_Line_Limit = 40;
// The line end of every data line.
constexpr const char* Line_End = "\r\n";
// The longest the ticker sleeps, while the market trades no tick and over a
// closed weekend.
constexpr std::int64_t Longest_Sleep_Ms = std::int64_t{60} * 1000;

using Clock = std::chrono::steady_clock;

// The recorded lines of one subscription being played back.
struct Replay_Play {
  explicit Replay_Play(asio::io_context& io) : timer(io) {}
  asio::steady_timer timer;
  const std::vector<Recorded_Line>* lines = nullptr;
  std::size_t next = 0;
  Clock::time_point start;
};

// What the ticker keeps of a synthetic subscription: the line sent last and
// when the next one is due, in milliseconds of the system clock.
struct Synthetic_Feed {
  Subscription subscription;
  std::string sent;
  std::int64_t due_ms = 0;
};

// A subscription sent upstream while recording, and when it was sent.
struct Recorded_Subscription {
  std::string line;
  std::string key;
  Clock::time_point start;
};

struct Stream_Client {
  explicit Stream_Client(asio::io_context& io) : socket(io), ticker(io) {}
  asio::ip::tcp::socket socket;
  asio::steady_timer ticker;
  asio::steady_timer subscription_deadline{socket.get_executor()};
  asio::steady_timer unread_check{socket.get_executor()};
  asio::ip::address address;
  std::string peer;
  Line_Reader lines{Subscription_Line_Limit, Over_Long_Rest::Dropped};
  std::map<std::string, Subscription> subscriptions;          // by key
  std::map<std::string, std::shared_ptr<Replay_Play>> plays;  // by key
  std::map<std::string, Synthetic_Feed> feeds;                // by key
  std::string writing;
  std::size_t written = 0;  // of writing
  Clock::time_point wrote;  // when the client last took some of writing, or it began
  std::string waiting;
  std::size_t dropped = 0;
  std::size_t queued_at_drop = 0;  // the bytes waiting when the first line was dropped
  std::size_t repeated = 0;        // subscriptions identical to an active one
  // --record only.
  std::shared_ptr<asio::ip::tcp::socket> upstream;
  std::string upstream_waiting;
  std::string upstream_writing;
  Line_Reader upstream_lines{Upstream_Line_Limit, Over_Long_Rest::Read_On};
  std::vector<Recorded_Subscription> recorded;
  std::array<char, Read_Size> chunk;
  std::array<char, Read_Size> upstream_chunk;  // --record only
  bool quiet = false;                          // --stream-fault stall: what is due now is not sent
  bool upstream_ready = false;                 // --record only
  bool unread_checked = false;                 // unread_check is armed
  bool counted = false;                        // admitted, so released at its close
  bool closed = false;
};

using Client_Pointer = std::shared_ptr<Stream_Client>;

std::string Canonical_Line(const Subscription& subscription) {
  return Subscription_Prefix + subscription.instrument + ":" +
         std::to_string(subscription.timeframe) + ":" + subscription.key;
}

// What a connection's close adds to its log line: what it lost or ignored.
std::string Close_Notes(const Stream_Client& client) {
  std::string notes;
  if (client.dropped > 0) {
    notes = std::to_string(client.dropped) + " lines dropped: client too slow with " +
            std::to_string(client.queued_at_drop) + " bytes queued";
  }
  if (client.repeated > 0) {
    notes += (notes.empty() ? "" : "; ") + std::to_string(client.repeated) +
             " repeated subscriptions ignored";
  }
  return notes.empty() ? notes : " (" + notes + ")";
}

// Empties a buffer whose bytes are written, giving back what it grew past
// Kept_Buffer_Size.
void Release_Buffer(std::string& buffer) {
  if (buffer.capacity() > Kept_Buffer_Size) {
    std::string().swap(buffer);
  } else {
    buffer.clear();
  }
}

void Close_Client(Server& server, const Client_Pointer& client, const std::string& why) {
  if (client->closed) return;
  client->closed = true;
  if (client->counted) Release_Client(server.stream_clients, client->address);
  std::error_code ignored;
  client->ticker.cancel();
  client->subscription_deadline.cancel();
  client->unread_check.cancel();
  for (auto& [key, play] : client->plays) play->timer.cancel();
  client->plays.clear();
  client->socket.close(ignored);
  if (client->upstream) client->upstream->close(ignored);
  Log_Event("stream", client->peer, why + Close_Notes(*client));
}

// Closes the client once writing has waited Unread_Limit_S since the client
// last took any of it; looks again at that moment while it is taking some.
void Check_Unread(Server& server, const Client_Pointer& client) {
  if (client->unread_checked) return;
  client->unread_checked = true;
  client->unread_check.expires_at(client->wrote + std::chrono::seconds(Unread_Limit_S));
  client->unread_check.async_wait([&server, client](std::error_code error) {
    client->unread_checked = false;
    if (error || client->closed || client->writing.empty()) return;
    if (Clock::now() - client->wrote < std::chrono::seconds(Unread_Limit_S)) {
      return Check_Unread(server, client);
    }
    Close_Client(
        server, client,
        "closed: not reading (" +
            std::to_string(client->writing.size() - client->written + client->waiting.size()) +
            " bytes unsent for " + std::to_string(Unread_Limit_S) + " s)");
  });
}

// Writes in pieces, so each piece the client takes counts as reading.
void Write_Next(Server& server, const Client_Pointer& client) {
  client->socket.async_write_some(asio::buffer(client->writing.data() + client->written,
                                               client->writing.size() - client->written),
                                  [&server, client](std::error_code error, std::size_t size) {
                                    if (client->closed) return;
                                    if (error)
                                      return Close_Client(server, client,
                                                          "write failed; disconnected");
                                    client->wrote = Clock::now();
                                    client->written += size;
                                    if (client->written < client->writing.size())
                                      return Write_Next(server, client);
                                    client->written = 0;
                                    Release_Buffer(client->writing);
                                    if (client->waiting.empty()) return;
                                    client->writing.swap(client->waiting);
                                    Write_Next(server, client);
                                  });
}

void Write_Waiting(Server& server, const Client_Pointer& client) {
  if (client->closed || !client->writing.empty() || client->waiting.empty()) return;
  client->writing.swap(client->waiting);
  client->wrote = Clock::now();
  Check_Unread(server, client);
  Write_Next(server, client);
}

void Send_Bytes(Server& server, const Client_Pointer& client, const std::string& bytes) {
  if (client->quiet) return;
  const std::size_t queued = client->writing.size() + client->waiting.size();
  if (queued + bytes.size() > Output_Limit) {
    if (client->dropped++ == 0) client->queued_at_drop = queued;
    return;
  }
  client->waiting += bytes;
  Write_Waiting(server, client);
}

// ---- Synthetic lines -----------------------------------------------------

std::int64_t Now_Ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Sends feed's line for now_ms unless it is the line sent last (a tick the
// gap skipped, or a bar no tick has changed), and finds when the next is due.
void Send_Feed(Server& server, const Client_Pointer& client, Synthetic_Feed& feed,
               std::int64_t now_ms) {
  std::string line = Stream_Line(feed.subscription, now_ms);
  if (line != feed.sent) {
    Send_Bytes(server, client, line + Line_End);
    feed.sent = std::move(line);
  }
  if (!Next_Line_Due(feed.subscription, now_ms, server.options.tick_ms, &feed.due_ms)) {
    feed.due_ms = now_ms + Longest_Sleep_Ms;
  }
}

// Sends every feed that is due, then sleeps until the next one is, or for
// Longest_Sleep_Ms at most, so a clock set forward is noticed.
void Tick(Server& server, const Client_Pointer& client) {
  const std::int64_t now = Now_Ms();
  std::int64_t wake = now + Longest_Sleep_Ms;
  for (auto& [key, feed] : client->feeds) {
    if (feed.due_ms <= now) Send_Feed(server, client, feed, now);
    wake = std::min(wake, feed.due_ms);
  }
  client->ticker.expires_after(std::chrono::milliseconds(std::max<std::int64_t>(0, wake - now)));
  client->ticker.async_wait([&server, client](std::error_code error) {
    if (error || client->closed) return;
    Tick(server, client);
  });
}

// A new subscription sends its line at once, then sets the ticker anew (which
// cancels its wait) so that its next tick is not held up by the others' sleep.
void Subscribe_Synthetic(Server& server, const Client_Pointer& client,
                         const Subscription& subscription) {
  client->subscriptions[subscription.key] = subscription;
  Synthetic_Feed& feed = client->feeds[subscription.key];
  feed = Synthetic_Feed{subscription, "", 0};
  Send_Feed(server, client, feed, Now_Ms());
  Tick(server, client);
}

// ---- Replay --------------------------------------------------------------

void Play_Next(Server& server, const Client_Pointer& client,
               const std::shared_ptr<Replay_Play>& play) {
  if (play->next >= play->lines->size()) return;
  const Recorded_Line& line = (*play->lines)[play->next];
  play->timer.expires_at(play->start + std::chrono::milliseconds(line.offset_ms));
  play->timer.async_wait([&server, client, play](std::error_code error) {
    if (error || client->closed) return;
    Send_Bytes(server, client, (*play->lines)[play->next].line + Line_End);
    ++play->next;
    Play_Next(server, client, play);
  });
}

void Subscribe_Replay(Server& server, const Client_Pointer& client,
                      const Subscription& subscription) {
  const auto found = server.recording.lines.find(Canonical_Line(subscription));
  if (found == server.recording.lines.end()) {
    Log_Event("stream", client->peer, "no recorded lines for " + Canonical_Line(subscription));
    return;
  }
  auto& slot = client->plays[subscription.key];
  if (slot) slot->timer.cancel();
  slot = std::make_shared<Replay_Play>(server.stream_io);
  slot->lines = &found->second;
  slot->start = Clock::now();
  Play_Next(server, client, slot);
}

// ---- Record --------------------------------------------------------------

void Write_Upstream(Server& server, const Client_Pointer& client) {
  if (client->closed || !client->upstream_ready || !client->upstream_writing.empty() ||
      client->upstream_waiting.empty()) {
    return;
  }
  client->upstream_writing.swap(client->upstream_waiting);
  asio::async_write(*client->upstream, asio::buffer(client->upstream_writing),
                    [&server, client](std::error_code error, std::size_t) {
                      if (error) return Close_Client(server, client, "upstream write failed");
                      Release_Buffer(client->upstream_writing);
                      Write_Upstream(server, client);
                    });
}

// Queues text for the upstream server, or closes the client and its
// upstream connection when the upstream server has stopped reading.
void Send_Upstream(Server& server, const Client_Pointer& client, const std::string& text) {
  if (client->upstream_writing.size() + client->upstream_waiting.size() + text.size() >
      Upstream_Output_Limit) {
    return Close_Client(server, client,
                        "closed: the upstream server is not reading (" +
                            std::to_string(Upstream_Output_Limit / 1024) + " KiB waiting for it)");
  }
  client->upstream_waiting += text;
  Write_Upstream(server, client);
}

// Relays each whole line from the upstream server to the client, so a line
// a slow client misses is missed whole, and files it under the subscriptions
// whose key it begins with.
void Record_Lines(Server& server, const Client_Pointer& client, std::size_t size) {
  Feed_Lines(client->upstream_lines, client->upstream_chunk.data(), size,
             [&server, &client](Line_Piece piece, const std::string& text) {
               // A line that never ends is not recorded, but it is still relayed.
               if (piece == Line_Piece::Over_Long) {
                 Send_Bytes(server, client, text);
                 return true;
               }
               Send_Bytes(server, client, text + "\n");
               std::string line = text;
               if (!line.empty() && line.back() == '\r') line.pop_back();
               const auto now = Clock::now();
               for (const Recorded_Subscription& subscription : client->recorded) {
                 if (line.compare(0, subscription.key.size(), subscription.key) != 0) continue;
                 const auto offset =
                     std::chrono::duration_cast<std::chrono::milliseconds>(now - subscription.start)
                         .count();
                 Record_Line(server.options.directory, subscription.line, offset, line);
               }
               return true;
             });
}

void Read_Upstream(Server& server, const Client_Pointer& client) {
  client->upstream->async_read_some(asio::buffer(client->upstream_chunk),
                                    [&server, client](std::error_code error, std::size_t size) {
                                      if (error || client->closed)
                                        return Close_Client(server, client, "upstream closed");
                                      Record_Lines(server, client, size);
                                      Read_Upstream(server, client);
                                    });
}

void Subscribe_Record(Server& server, const Client_Pointer& client,
                      const Subscription& subscription) {
  const std::string line = Canonical_Line(subscription);
  Send_Upstream(server, client, line + Line_End);
  if (client->closed) return;
  for (auto it = client->recorded.begin(); it != client->recorded.end(); ++it) {
    if (it->key == subscription.key) {
      client->recorded.erase(it);
      break;
    }
  }
  client->recorded.push_back({line, subscription.key, Clock::now()});
  Record_Start(server.options.directory, line);
}

void Open_Upstream(Server& server, const Client_Pointer& client) {
  client->upstream = std::make_shared<asio::ip::tcp::socket>(server.stream_io);
  Connect_Upstream_Stream(server, client->upstream, [&server, client](bool connected) {
    if (client->closed) return;
    if (!connected) return Close_Client(server, client, "upstream unreachable; disconnected");
    client->upstream_ready = true;
    // Subscription lines are few: a small kernel buffer lets
    // Upstream_Output_Limit tell soon when the upstream server stops reading.
    std::error_code ignored;
    client->upstream->set_option(asio::socket_base::send_buffer_size(Kernel_Upstream_Buffer),
                                 ignored);
    Write_Upstream(server, client);
    Read_Upstream(server, client);
  });
}

// ---- Subscription lines --------------------------------------------------

// Whether subscription is the same as one already active on the connection:
// a script that subscribes on every tick sends it again and again, and it is
// served, sent upstream and recorded once.
bool Repeats_Active(const Stream_Client& client, const Subscription& subscription) {
  const auto active = client.subscriptions.find(subscription.key);
  return active != client.subscriptions.end() &&
         Canonical_Line(active->second) == Canonical_Line(subscription);
}

// Closes a connection that sends no valid subscription in time.
void Arm_Subscription_Deadline(Server& server, const Client_Pointer& client) {
  client->subscription_deadline.expires_after(std::chrono::seconds(Subscription_Wait_S));
  client->subscription_deadline.async_wait([&server, client](std::error_code error) {
    if (error || client->closed || !client->subscriptions.empty()) return;
    Close_Client(server, client,
                 "closed: no subscription within " + std::to_string(Subscription_Wait_S) + " s");
  });
}

void Handle_Line(Server& server, const Client_Pointer& client, std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return;
  Subscription subscription;
  if (!Parse_Subscription(line, &subscription)) {
    Log_Event("stream", client->peer, "ignored \"" + Log_Safe(line) + "\": not a subscription");
    return;
  }
  const std::string text = Canonical_Line(subscription);
  if (Repeats_Active(*client, subscription)) {
    ++client->repeated;
    return;
  }
  if (client->subscriptions.count(subscription.key) == 0 &&
      client->subscriptions.size() >= Subscription_Limit) {
    Log_Event("stream", client->peer,
              "ignored \"" + Log_Safe(text) + "\": over " + std::to_string(Subscription_Limit) +
                  " subscriptions");
    return;
  }
  Log_Event("stream", client->peer, "subscribe " + Log_Safe(text));
  switch (server.options.source) {
    case Data_Source::Synthetic:
    case Data_Source::User_Files:
      return Subscribe_Synthetic(server, client, subscription);
    case Data_Source::Replay:
      client->subscriptions[subscription.key] = subscription;
      return Subscribe_Replay(server, client, subscription);
    case Data_Source::Record:
      client->subscriptions[subscription.key] = subscription;
      return Subscribe_Record(server, client, subscription);
  }
}

void Read_Subscription_Lines(Server& server, const Client_Pointer& client) {
  client->socket.async_read_some(
      asio::buffer(client->chunk), [&server, client](std::error_code error, std::size_t size) {
        if (error || client->closed) return Close_Client(server, client, "disconnected");
        Feed_Lines(client->lines, client->chunk.data(), size,
                   [&server, &client](Line_Piece piece, const std::string& text) {
                     if (piece == Line_Piece::Whole) {
                       Handle_Line(server, client, text);
                     } else {
                       Log_Event("stream", client->peer,
                                 "ignored a line over " + std::to_string(Subscription_Line_Limit) +
                                     " bytes, beginning \"" +
                                     Log_Safe(text.substr(0, Quoted_Line_Limit)) + "\"");
                     }
                     return !client->closed;
                   });
        Read_Subscription_Lines(server, client);
      });
}

// ---- Faults on demand ----------------------------------------------------

// With --stream-fault, every fault.seconds from the connection on: a reset
// that ends it, the start or end of a quiet time, or a bad line among the
// lines of its subscriptions. The timer holds the connection weakly, so a
// closed one is freed at once, and ends at its next expiry.
void Stream_Fault_Timer(Server& server, const std::weak_ptr<Stream_Client>& held,
                        const std::shared_ptr<asio::steady_timer>& timer) {
  const Stream_Fault& fault = server.options.stream_fault;
  timer->expires_after(std::chrono::seconds(fault.seconds));
  timer->async_wait([&server, held, timer, &fault](std::error_code error) {
    const Client_Pointer client = held.lock();
    if (error || !client || client->closed) return;
    const std::string seconds = std::to_string(fault.seconds) + " s";
    switch (fault.kind) {
      case Stream_Fault_Kind::None:
        return;
      case Stream_Fault_Kind::Reset: {
        // A linger of 0 makes the close a reset.
        std::error_code ignored;
        client->socket.set_option(asio::socket_base::linger(true, 0), ignored);
        return Close_Client(server, client, "fault: reset after " + seconds);
      }
      case Stream_Fault_Kind::Stall:
        client->quiet = !client->quiet;
        if (client->quiet) Log_Event("stream", client->peer, "fault: stall " + seconds);
        break;
      case Stream_Fault_Kind::Garbage:
      case Stream_Fault_Kind::Long:
        if (client->subscriptions.empty()) break;
        if (fault.kind == Stream_Fault_Kind::Garbage) {
          Log_Event("stream", client->peer, "fault: garbage line");
          Send_Bytes(server, client, Garbage_Line(Fault_Draw()) + Line_End);
        } else {
          Log_Event("stream", client->peer,
                    "fault: long line (" + std::to_string(Long_Line_Size) + " bytes)");
          Send_Bytes(server, client, Long_Line(client->subscriptions.begin()->first) + Line_End);
        }
        break;
    }
    Stream_Fault_Timer(server, held, timer);
  });
}

void Start_Stream_Fault(Server& server, const Client_Pointer& client) {
  if (server.options.stream_fault.kind == Stream_Fault_Kind::None) return;
  Stream_Fault_Timer(server, client, std::make_shared<asio::steady_timer>(server.stream_io));
}

void Serve_Client(Server& server, Accepted_Client&& accepted) {
  auto client = std::make_shared<Stream_Client>(server.stream_io);
  client->socket = std::move(accepted.socket);
  client->peer = std::move(accepted.peer);
  client->address = accepted.address;
  switch (accepted.admission) {
    case Admission::Too_Many:
      return Close_Client(server, client, "turned away: too many clients");
    case Admission::Too_Many_From_Peer:
      return Close_Client(server, client,
                          "turned away: too many clients from " + client->address.to_string());
    case Admission::Admitted:
      break;
  }
  client->counted = true;
  Log_Event("stream", client->peer, "connected");
  Arm_Subscription_Deadline(server, client);
  Start_Stream_Fault(server, client);
  if (server.options.source == Data_Source::Record) Open_Upstream(server, client);
  Read_Subscription_Lines(server, client);
}

}  // namespace

void Start_Stream_Side(Server& server) {
  Accept_Clients(
      server.stream_acceptor, server.stream_clients,
      [&server](Accepted_Client&& accepted) { Serve_Client(server, std::move(accepted)); });
}
