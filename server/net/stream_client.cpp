// The stream side's clients: their connections, the subscription lines they
// send, and the lines queued for them, which the source the server runs with
// sends: synthetic lines as the price path ticks (stream_synthetic.cpp),
// recorded ones at their recorded pace (stream_replay.cpp), or the upstream
// server's while they are recorded (stream_relay.cpp).
#include "server/net/stream_client.h"

#include <chrono>

#include "server/log.h"
#include "server/net/listening.h"
#include "server/net/stream_faults.h"

namespace {

// The most subscriptions of one connection; later ones are ignored.
constexpr std::size_t Subscription_Limit = 64;
// The most bytes waiting to be written to a client that reads slowly; lines
// beyond it are dropped, as a feed drops ticks a client cannot take.
constexpr std::size_t Output_Limit = std::size_t{1024} * 1024;
// A buffer emptied by a completed write keeps its memory up to this size and
// gives back the rest, so a burst does not stay with its connection.
constexpr std::size_t Kept_Buffer_Size = std::size_t{64} * 1024;
// How long a connection may stay without a valid subscription before it is
// closed, so idle connections cannot hold every client slot.
constexpr int Subscription_Wait_S = 10;
// How long lines may wait for a client that takes none of them before it is
// closed: a client that subscribes and stops reading would otherwise hold its
// slot for as long as it likes.
constexpr int Unread_Limit_S = 10;
// The most bytes of an over-long subscription line quoted in the log.
constexpr std::size_t Quoted_Line_Limit = 40;

using Clock = std::chrono::steady_clock;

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

// A stream event of client for the journal, happening now.
Journal_Entry Stream_Event(const Stream_Client& client, const char* event) {
  Journal_Entry entry;
  entry.kind = Journal_Kind::Stream;
  entry.event = event;
  entry.arrived_ms = entry.answered_ms = Utc_Now_Ms();
  entry.client_address = client.address.to_string();
  entry.client_port = client.port;
  return entry;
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

// Whether subscription is the same as one already active on the connection:
// a script that subscribes on every tick sends it again and again, and it is
// served, sent upstream and recorded once.
bool Repeats_Active(const Stream_Client& client, const Subscription& subscription) {
  const auto active = client.subscriptions.find(subscription.key);
  return active != client.subscriptions.end() &&
         Format_Subscription(active->second) == Format_Subscription(subscription);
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

void Handle_Line(Server& server, const Client_Pointer& client, const std::string& line) {
  if (line.empty()) return;
  Subscription subscription;
  if (!Parse_Subscription(line, &subscription)) {
    Log_Event("stream", client->peer, "ignored \"" + Log_Safe(line) + "\": not a subscription");
    return;
  }
  const std::string text = Format_Subscription(subscription);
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
  Journal_Entry entry = Stream_Event(*client, "subscribe");
  entry.key = subscription.key;
  entry.symbol = subscription.instrument;
  entry.line_kind = text.substr(0, text.find(':'));
  entry.timeframe = subscription.timeframe;
  client->journal_ids[subscription.key] = Add_Entry(server.journal, std::move(entry));
  const Subscription& held = client->subscriptions[subscription.key] = subscription;
  switch (server.options.source) {
    case Data_Source::Synthetic:
    case Data_Source::User_Files:
      return Subscribe_Synthetic(server, client, held);
    case Data_Source::Replay:
      return Subscribe_Replay(server, client, held);
    case Data_Source::Record:
      return Subscribe_Relay(server, client, held);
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

void Serve_Client(Server& server, Accepted_Client&& accepted) {
  auto client = std::make_shared<Stream_Client>(server.stream_io);
  client->socket = std::move(accepted.socket);
  client->peer = std::move(accepted.peer);
  client->address = accepted.address;
  std::error_code ignored;
  client->port = client->socket.remote_endpoint(ignored).port();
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
  client->number = ++server.streams_numbered;
  server.open_streams[client->number] = client;
  Log_Event("stream", client->peer, "connected");
  Add_Entry(server.journal, Stream_Event(*client, "connect"));
  Arm_Subscription_Deadline(server, client);
  Start_Stream_Fault(server, client);
  if (server.options.source == Data_Source::Record) Open_Relay(server, client);
  Read_Subscription_Lines(server, client);
}

}  // namespace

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
  Stop_Synthetic(*client);
  client->subscription_deadline.cancel();
  client->unread_check.cancel();
  client->fault_timer.cancel();
  server.open_streams.erase(client->number);
  Stop_Replay(*client);
  client->socket.close(ignored);
  Close_Relay(*client);
  Log_Event("stream", client->peer, why + Close_Notes(*client));
  Journal_Entry entry = Stream_Event(*client, "disconnect");
  entry.reason = why + Close_Notes(*client);
  Note_Disconnect(server.journal, std::move(entry), client->counted);
}

// Counts a line sent or dropped for the subscription whose key begins it.
void Journal_Fault(Server& server, const Stream_Client& client, const std::string& fault) {
  Journal_Entry entry = Stream_Event(client, "fault");
  entry.fault = fault;
  Add_Entry(server.journal, std::move(entry));
}

void Journal_Line(Server& server, const Stream_Client& client, const std::string& bytes,
                  bool dropped) {
  const std::string line = bytes.substr(0, bytes.find_first_of("\r\n"));
  const auto found = client.journal_ids.find(line.substr(0, line.find(',')));
  Note_Line(server.journal, found == client.journal_ids.end() ? 0 : found->second, line, dropped,
            Utc_Now_Ms());
}

void Send_Bytes(Server& server, const Client_Pointer& client, const std::string& bytes) {
  if (client->quiet) return;
  const std::size_t queued = client->writing.size() + client->waiting.size();
  if (queued + bytes.size() > Output_Limit) {
    if (client->dropped++ == 0) client->queued_at_drop = queued;
    return Journal_Line(server, *client, bytes, true);
  }
  Journal_Line(server, *client, bytes, false);
  client->waiting += bytes;
  Write_Waiting(server, client);
}

std::vector<Client_Pointer> Open_Stream_Clients(Server& server) {
  std::vector<Client_Pointer> open;
  for (const auto& [number, held] : server.open_streams) {
    if (Client_Pointer client = held.lock()) open.push_back(std::move(client));
  }
  return open;
}

void Reset_Client(Server& server, const Client_Pointer& client, const std::string& why) {
  // A linger of 0 makes the close a reset.
  std::error_code ignored;
  client->socket.set_option(asio::socket_base::linger(true, 0), ignored);
  Close_Client(server, client, why);
}

void Drop_Stream_Clients(Server& server, const std::string& why, bool reset) {
  for (const Client_Pointer& client : Open_Stream_Clients(server)) {
    if (reset) {
      Reset_Client(server, client, why);
    } else {
      Close_Client(server, client, why);
    }
  }
}

void Start_Stream_Side(Server& server) {
  Accept_Clients(
      server.stream_acceptor, server.stream_clients,
      [&server](Accepted_Client&& accepted) { Serve_Client(server, std::move(accepted)); });
}
