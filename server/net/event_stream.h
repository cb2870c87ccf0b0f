// The HTTP side's event streams: GET /api/events, held open, written the
// journal's new entries as the console's texts have them. The streams read
// the journal together when it grew, at most once every Event_Wake_Ms, so
// an entry costs one reading and one text however many streams are open.
// Every stream's bytes are bounded: a reader that does not take them, or
// falls behind the journal's bounds, is told so and closed.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/protocol/http_request.h"

struct Server;
struct Event_Stream;

// The most event streams open at once; more are answered 503.
constexpr std::size_t Event_Stream_Limit = 32;
// The most bytes a stream holds that its reader has not taken: those queued
// and those being written.
constexpr std::size_t Event_Buffer_Limit = std::size_t{1024} * 1024;
// What the system buffers of a stream's connection, so a reader that stops
// taking is found by the bound above, not hidden in the system's buffers.
constexpr int Event_Send_Buffer = 64 * 1024;
// How often an idle stream gets a comment, so a proxy or a browser keeps it.
constexpr int Keep_Alive_Ms = 15000;
// How long a stream that is being closed for falling behind has to take its
// last event.
constexpr int Lagging_Close_Ms = 1000;
// The most entries read from the journal at once, and made texts on a
// worker at once.
constexpr std::size_t Event_Batch = 256;

// How long the streams wait, after an entry is added, for more to send
// with it.
constexpr int Event_Wake_Ms = 10;

struct Event_Streams {
  explicit Event_Streams(asio::io_context& io) : wake(io) {}
  std::vector<std::shared_ptr<Event_Stream>> open;  // io's thread only
  asio::steady_timer wake;                          // io's thread only
  // A batch's texts are being made on a worker; another wake-up meanwhile
  // asks for the next batch after it. io's thread only.
  bool making = false;
  bool again = false;
  // open's size, for the journal's hook on any thread.
  std::atomic<std::size_t> count{0};
  // A wake-up is posted and has not yet begun to read.
  std::atomic<bool> woken{false};
};

// Sets the journal's hook that wakes the open streams; before either side
// starts.
void Start_Event_Streams(Server& server);

// Whether another stream may open.
bool Event_Stream_Room(const Server& server);

// Serves a request of /api/events that the API admitted, on a connection the
// HTTP side hands over with its count in server.http_clients.
void Open_Event_Stream(Server& server, asio::ip::tcp::socket socket, const std::string& peer,
                       const asio::ip::address& address, const Http_Request& request);
