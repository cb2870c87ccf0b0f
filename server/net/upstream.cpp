/*
 * Reaches the upstream server in two ways: an HTTP GET whose whole raw answer goes to a callback,
 * and a plain TCP connection for the stream side. A fetch is a chain of asynchronous steps,
 * resolve, connect, write and read, racing one deadline timer. Each handler holds the shared
 * exchange, so its socket and buffers outlive the call that began it. Success, failure and
 * deadline all end in Finish, and the first to get there decides the result.
 */
#include "server/net/upstream.h"

#include <array>

namespace {

// Bytes read from the upstream server per receive.
constexpr std::size_t Upstream_Read_Size = 16384;

struct Upstream_Exchange {
  explicit Upstream_Exchange(asio::io_context& io) : socket(io), resolver(io), deadline(io) {}
  asio::ip::tcp::socket socket;
  asio::ip::tcp::resolver resolver;
  asio::steady_timer deadline;
  // Must stay unchanged until the write completes, since asio::buffer only points into it.
  std::string request;
  std::string answer;
  std::array<char, Upstream_Read_Size> chunk;
  // Empty once the exchange has finished; late handlers test it to know that.
  Upstream_Done done;
};

using Exchange_Pointer = std::shared_ptr<Upstream_Exchange>;

// Closing the socket makes a pending connect, write or read complete with an error; its handler
// then comes back here and stops at the first check.
void Finish(const Exchange_Pointer& exchange, bool fetched) {
  if (!exchange->done) return;
  std::error_code ignored;
  exchange->deadline.cancel();
  exchange->socket.close(ignored);
  Upstream_Done done = std::move(exchange->done);
  exchange->done = nullptr;
  done(fetched, exchange->answer);
}

void Read_Answer(const Exchange_Pointer& exchange) {
  exchange->socket.async_read_some(asio::buffer(exchange->chunk),
                                   [exchange](std::error_code error, std::size_t size) {
                                     exchange->answer.append(exchange->chunk.data(), size);
                                     // An answer of exactly Recorded_Answer_Limit bytes still
                                     // passes; one byte more fails the fetch.
                                     if (exchange->answer.size() > Recorded_Answer_Limit)
                                       return Finish(exchange, false);
                                     // The request asks for the connection to be closed, so end of
                                     // file marks the end of the answer.
                                     if (error == asio::error::eof)
                                       return Finish(exchange, !exchange->answer.empty());
                                     if (error) return Finish(exchange, false);
                                     Read_Answer(exchange);
                                   });
}

}  // namespace

void Fetch_From_Upstream(Server& server, const std::string& target, Upstream_Done done) {
  auto exchange = std::make_shared<Upstream_Exchange>(server.io);
  exchange->done = std::move(done);
  exchange->request = "GET " + target + " HTTP/1.0\r\nHost: " + server.options.upstream_host +
                      "\r\nConnection: close\r\n\r\n";
  exchange->deadline.expires_after(std::chrono::milliseconds(Upstream_Deadline_Ms));
  exchange->deadline.async_wait([exchange](std::error_code error) {
    // Cancelling the timer in Finish also runs this handler, but with an error set.
    if (!error) Finish(exchange, false);
  });
  exchange->resolver.async_resolve(
      asio::ip::tcp::v4(), server.options.upstream_host,
      std::to_string(server.options.upstream_http_port),
      [exchange](std::error_code error, const asio::ip::tcp::resolver::results_type& results) {
        // Without the check of done, a name resolved after the deadline would have async_connect
        // open the closed socket again.
        if (error || !exchange->done) return Finish(exchange, false);
        asio::async_connect(
            exchange->socket, results,
            [exchange](std::error_code connect_error, const asio::ip::tcp::endpoint&) {
              if (connect_error || !exchange->done) return Finish(exchange, false);
              asio::async_write(exchange->socket, asio::buffer(exchange->request),
                                [exchange](std::error_code write_error, std::size_t) {
                                  if (write_error || !exchange->done) {
                                    return Finish(exchange, false);
                                  }
                                  Read_Answer(exchange);
                                });
            });
      });
}

// Sets no deadline of its own; done gets false when resolving fails or no address accepts the
// connection.
void Connect_Upstream_Stream(Server& server, const std::shared_ptr<asio::ip::tcp::socket>& socket,
                             const std::function<void(bool connected)>& done) {
  // On the socket's own io_context, so done runs on the thread of its side.
  auto resolver = std::make_shared<asio::ip::tcp::resolver>(socket->get_executor());
  resolver->async_resolve(
      asio::ip::tcp::v4(), server.options.upstream_host,
      std::to_string(server.options.upstream_stream_port),
      [socket, resolver, done](std::error_code error,
                               const asio::ip::tcp::resolver::results_type& results) {
        if (error) return done(false);
        asio::async_connect(
            *socket, results,
            [socket, done](std::error_code connect_error, const asio::ip::tcp::endpoint&) {
              done(!connect_error);
            });
      });
}
