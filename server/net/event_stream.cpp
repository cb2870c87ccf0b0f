#include "server/net/event_stream.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "server/console/events.h"
#include "server/log.h"
#include "server/net/listening.h"
#include "server/net/server.h"

struct Event_Stream {
  explicit Event_Stream(asio::ip::tcp::socket&& connection)
      : socket(std::move(connection)), timer(socket.get_executor()) {}
  asio::ip::tcp::socket socket;
  // The keep-alive's period, then, once lagging, the last event's time.
  asio::steady_timer timer;
  std::string peer;
  asio::ip::address address;
  // since: the id read through; what was read waits in pending, then in
  // writing while it is written.
  Journal_Filter filter;
  bool started = false;  // its first reading done
  std::string pending;
  std::string writing;
  std::uint64_t writing_through = 0;
  std::uint64_t written_through = 0;
  bool in_flight = false;
  bool closing = false;  // its last event queued
  bool closed = false;
  std::array<char, 512> chunk{};
};

namespace {

using Stream_Pointer = std::shared_ptr<Event_Stream>;

void Close_Stream(Server& server, const Stream_Pointer& stream, const std::string& why) {
  if (stream->closed) return;
  stream->closed = true;
  Log_Event("http", stream->peer, "event stream closed: " + why);
  Release_Client(server.http_clients, stream->address);
  std::error_code ignored;
  stream->timer.cancel();
  stream->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream->socket.close(ignored);
  std::vector<Stream_Pointer>& open = server.events.open;
  open.erase(std::remove(open.begin(), open.end(), stream), open.end());
  server.events.count = open.size();
}

void Write_More(Server& server, const Stream_Pointer& stream) {
  if (stream->closed || stream->in_flight || stream->pending.empty()) return;
  stream->writing.swap(stream->pending);
  stream->pending.clear();
  stream->writing_through = stream->filter.since;
  stream->in_flight = true;
  asio::async_write(stream->socket, asio::buffer(stream->writing),
                    [&server, stream](std::error_code error, std::size_t) {
                      stream->in_flight = false;
                      if (stream->closed) return;
                      if (error) return Close_Stream(server, stream, error.message());
                      stream->written_through = stream->writing_through;
                      stream->writing.clear();
                      if (stream->closing && stream->pending.empty()) {
                        return Close_Stream(server, stream, "it fell behind");
                      }
                      Write_More(server, stream);
                    });
}

// Drops what the stream holds for its reader and queues the last event,
// which the reader has a short time to take.
void Lag(Server& server, const Stream_Pointer& stream, const std::string& reason) {
  if (stream->closing) return;
  stream->closing = true;
  Log_Event("http", stream->peer,
            "event stream lagging: " + reason + "; last id written " +
                std::to_string(stream->written_through));
  stream->pending = Lagging_Event_Text(reason, stream->written_through);
  stream->timer.expires_after(std::chrono::milliseconds(Lagging_Close_Ms));
  stream->timer.async_wait([&server, stream](std::error_code error) {
    if (!error) Close_Stream(server, stream, "it fell behind");
  });
  Write_More(server, stream);
}

bool Over_Bound(const Event_Stream& stream) {
  return stream.pending.size() + stream.writing.size() > Event_Buffer_Limit;
}

// Queues the entries after the stream's last id, in batches.
void Feed(Server& server, const Stream_Pointer& stream) {
  if (stream->closed || stream->closing) return;
  for (;;) {
    Journal_Filter filter = stream->filter;
    filter.limit = Event_Batch;
    const Journal_Reading reading = Read_Journal(server.journal, filter);
    if (reading.missed > 0) {
      // A reader that resumes is told what it lost; one that was already
      // reading lost it by being slow.
      if (stream->started) {
        return Lag(server, stream, "the journal let go of entries before they were sent");
      }
      stream->pending += Dropped_Event_Text(reading.missed);
    }
    stream->started = true;
    for (const Journal_Entry& entry : reading.entries) stream->pending += Entry_Event_Text(entry);
    stream->filter.since = std::max(stream->filter.since, reading.through);
    if (Over_Bound(*stream)) {
      return Lag(server, stream,
                 "more than " + std::to_string(Event_Buffer_Limit) + " bytes not taken");
    }
    if (reading.entries.size() < filter.limit) break;
  }
  Write_More(server, stream);
}

// Reads what the client sends, and drops it, to learn when it closes.
void Read_Until_Closed(Server& server, const Stream_Pointer& stream) {
  stream->socket.async_read_some(asio::buffer(stream->chunk),
                                 [&server, stream](std::error_code error, std::size_t) {
                                   if (stream->closed) return;
                                   if (error == asio::error::eof)
                                     return Close_Stream(server, stream, "closed by the client");
                                   if (error) return Close_Stream(server, stream, error.message());
                                   Read_Until_Closed(server, stream);
                                 });
}

// An idle stream gets a comment each period; one whose write is under way
// needs none.
void Arm_Keep_Alive(Server& server, const Stream_Pointer& stream) {
  stream->timer.expires_after(std::chrono::milliseconds(Keep_Alive_Ms));
  stream->timer.async_wait([&server, stream](std::error_code error) {
    if (error || stream->closed || stream->closing) return;
    if (!stream->in_flight) {
      stream->pending += Keep_Alive_Text();
      Write_More(server, stream);
    }
    Arm_Keep_Alive(server, stream);
  });
}

bool Fed(const Event_Stream& stream) { return !stream.closed && !stream.closing; }

void Wake_Streams(Server& server);

// Gives each open stream the texts of reading's entries that it asks for.
void Give_Texts(Server& server, const Journal_Reading& reading,
                const std::vector<std::string>& texts) {
  // A copy, since a stream may close while fed.
  const std::vector<Stream_Pointer> open = server.events.open;
  for (const Stream_Pointer& stream : open) {
    if (!Fed(*stream)) continue;
    for (std::size_t i = 0; i < reading.entries.size(); ++i) {
      if (Matches(reading.entries[i], stream->filter)) stream->pending += texts[i];
    }
    stream->filter.since = std::max(stream->filter.since, reading.through);
    if (Over_Bound(*stream)) {
      Lag(server, stream, "more than " + std::to_string(Event_Buffer_Limit) + " bytes not taken");
    }
    Write_More(server, stream);
  }
}

// Reads the journal once for every open stream, from the oldest id one of
// them is at, a batch at a time; each entry's text is made once, on a
// worker, so io's thread only reads the journal and writes: a stream costs
// the bytes it is given, not a reading and a text of its own.
void Wake_Streams(Server& server) {
  server.events.woken = false;
  if (server.events.making) {
    server.events.again = true;
    return;
  }
  std::uint64_t from = UINT64_MAX;
  const std::vector<Stream_Pointer> open = server.events.open;
  for (const Stream_Pointer& stream : open) {
    if (!Fed(*stream)) continue;
    if (Missed_After(server.journal, stream->filter.since) > 0) {
      Lag(server, stream, "the journal let go of entries before they were sent");
      continue;
    }
    from = std::min(from, stream->filter.since);
  }
  if (from == UINT64_MAX) return;
  Journal_Filter all;
  all.since = from;
  all.limit = Event_Batch;
  Journal_Reading reading = Read_Journal(server.journal, all);
  if (reading.entries.empty()) return Give_Texts(server, reading, {});
  server.events.making = true;
  asio::post(server.workers, [&server, reading = std::move(reading)]() mutable {
    std::vector<std::string> texts;
    texts.reserve(reading.entries.size());
    for (const Journal_Entry& entry : reading.entries) texts.push_back(Entry_Event_Text(entry));
    asio::post(server.io,
               [&server, reading = std::move(reading), texts = std::move(texts)]() mutable {
                 server.events.making = false;
                 Give_Texts(server, reading, texts);
                 // A full batch has more behind it; entries added meanwhile
                 // asked for another reading.
                 if (reading.entries.size() == Event_Batch || server.events.again) {
                   server.events.again = false;
                   Wake_Streams(server);
                 }
               });
  });
}

}  // namespace

void Start_Event_Streams(Server& server) {
  // The entries added within Event_Wake_Ms of the first cost one wake-up
  // and one write a stream.
  server.journal.added = [&server] {
    if (server.events.count == 0 || server.events.woken.exchange(true)) return;
    asio::post(server.io, [&server] {
      server.events.wake.expires_after(std::chrono::milliseconds(Event_Wake_Ms));
      server.events.wake.async_wait([&server](std::error_code error) {
        if (!error) Wake_Streams(server);
      });
    });
  };
}

bool Event_Stream_Room(const Server& server) {
  return server.events.open.size() < Event_Stream_Limit;
}

void Open_Event_Stream(Server& server, asio::ip::tcp::socket socket, const std::string& peer,
                       const asio::ip::address& address, const Http_Request& request) {
  auto stream = std::make_shared<Event_Stream>(std::move(socket));
  stream->peer = peer;
  stream->address = address;
  std::string reason;
  // The API read this request already and found it good.
  Read_Event_Request(request, server.journal, &stream->filter, &reason);
  stream->written_through = stream->filter.since;
  std::error_code ignored;
  stream->socket.set_option(asio::socket_base::send_buffer_size(Event_Send_Buffer), ignored);
  // Counted before its first reading, so no entry added between the two is
  // missed.
  server.events.open.push_back(stream);
  server.events.count = server.events.open.size();
  Log_Event("http", peer,
            "GET " + Log_Safe(request.target) + " -> event stream after id " +
                std::to_string(stream->filter.since));
  // The head is written at once, so falling behind never drops it.
  stream->pending = Event_Stream_Head();
  Write_More(server, stream);
  Read_Until_Closed(server, stream);
  Arm_Keep_Alive(server, stream);
  Feed(server, stream);
}
