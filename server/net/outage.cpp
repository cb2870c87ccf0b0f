/*
 * Takes one or both listeners out of service for a set time and brings them back on the endpoint
 * they had. Start_Outage records the outage, then Close_For runs on each side's own thread and
 * leaves a timer that leads to Reopen, which repeats itself by timer until listening succeeds.
 * Both threads touch server.outage, so it is read and written under its mutex.
 */
#include "server/net/outage.h"

#include <chrono>
#include <functional>
#include <memory>

#include "server/log.h"
#include "server/net/ports.h"
#include "server/net/stream_client.h"

namespace {

// How long a listener that cannot be opened again waits before it tries.
constexpr int Reopen_Retry_Ms = 1000;

using Timer_Pointer = std::shared_ptr<asio::steady_timer>;

// A side's listener with what starts its accepting again.
struct Listener {
  asio::ip::tcp::acceptor* acceptor;
  const char* side;
  // Which of the two closed flags is this side's, so the same code serves both sides.
  bool Outage_State::*closed;
  std::function<void()> accept;
};

void Side_Listens(Server& server, const Listener& listener) {
  const std::lock_guard<std::mutex> hold(server.outage.lock);
  server.outage.*listener.closed = false;
  // The sides come back on different threads in either order, and the last one clears the view,
  // which lets a new outage start. With only http closed, stream_closed was false from the start,
  // so http's return is enough.
  if (!server.outage.http_closed && !server.outage.stream_closed) server.outage.view = {};
}

// Opens the listener again on endpoint, every Reopen_Retry_Ms until it can.
void Reopen(Server& server, const Listener& listener, const asio::ip::tcp::endpoint& endpoint) {
  const std::error_code code = Listen_At(*listener.acceptor, endpoint);
  const std::string where = endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
  if (!code) {
    Log_Event("console", "-",
              std::string("outage over: ") + listener.side + " listens on " + where);
    // A new outage may start from here on, but its close of the stream side is posted to stream_io
    // and so runs after the accept below.
    Side_Listens(server, listener);
    return listener.accept();
  }
  Log_Event("console", "-",
            std::string("outage: ") + listener.side + " cannot listen on " + where +
                " again: " + code.message() + "; trying again in " +
                std::to_string(Reopen_Retry_Ms / 1000) + " s");
  auto retry = std::make_shared<asio::steady_timer>(listener.acceptor->get_executor(),
                                                    std::chrono::milliseconds(Reopen_Retry_Ms));
  // The handler holds the timer, which would otherwise be destroyed on return and cancel the wait.
  // It copies listener and endpoint because the references may not outlive this call.
  retry->async_wait([&server, listener, endpoint, retry](std::error_code error) {
    if (!error) Reopen(server, listener, endpoint);
  });
}

// On the listener's own thread: closes it, its accept loop ending, and
// opens it again after seconds. The timer keeps the thread's context busy
// while nothing else may.
void Close_For(Server& server, const Listener& listener, int seconds) {
  std::error_code ignored;
  // Read before the close, as a closed acceptor has no local endpoint to give.
  const asio::ip::tcp::endpoint endpoint = listener.acceptor->local_endpoint(ignored);
  listener.acceptor->close(ignored);
  auto wait = std::make_shared<asio::steady_timer>(listener.acceptor->get_executor(),
                                                   std::chrono::seconds(seconds));
  wait->async_wait([&server, listener, endpoint, wait](std::error_code error) {
    if (!error) Reopen(server, listener, endpoint);
  });
}

}  // namespace

bool Start_Outage(Server& server, int seconds, bool http, bool stream) {
  {
    const std::lock_guard<std::mutex> hold(server.outage.lock);
    // Stays true while Reopen is still retrying, so a second request is refused until then.
    if (server.outage.view.running) return false;
    // Widened before multiplying, so a large count of seconds cannot overflow an int; 5 seconds
    // add 5000. Retries can make the real end later.
    server.outage.view = {true, http, stream, Utc_Now_Ms() + std::int64_t{seconds} * 1000};
    // Both flags are set before either side closes, so a side that returns early cannot take the
    // other for open and clear the view.
    server.outage.http_closed = http;
    server.outage.stream_closed = stream;
  }
  Log_Event("console", "-",
            std::string("outage: ") +
                (http && stream ? "http and stream"
                 : http         ? "http"
                                : "stream") +
                " closed for " + std::to_string(seconds) + " s");
  if (http) {
    Close_For(server,
              {&server.http_acceptor, "http", &Outage_State::http_closed,
               [&server] { Accept_Http_Clients(server); }},
              seconds);
  }
  if (stream) {
    // The stream acceptor belongs to stream_io's thread, so this side may still be listening when
    // true is returned.
    asio::post(server.stream_io, [&server, seconds] {
      Close_For(server,
                {&server.stream_acceptor, "stream", &Outage_State::stream_closed,
                 [&server] { Start_Stream_Side(server); }},
                seconds);
      // Dropped after the listener is closed, so a client that reconnects at once is not accepted
      // again.
      Drop_Stream_Clients(server, "closed: outage", false);
    });
  }
  return true;
}

Outage_View Outage_Now(Server& server) {
  const std::lock_guard<std::mutex> hold(server.outage.lock);
  return server.outage.view;
}
