/*
 * Each accepted connection runs through one exchange as a chain of asynchronous steps on the
 * loopback's runner thread: read up to the blank line, count the request, ask the responder, write
 * the reply, then drain until the client leaves. The handlers hold the shared state, the socket
 * and the buffer or reply in use, so these outlive the operation that needs them. The test's
 * thread meets the chain in the request count, which both sides reach through the loopback's lock.
 */
#include "tests/support/instant_http_server.h"

#include <array>
#include <asio.hpp>

#include "tests/support/loopback_server.h"

namespace {

// What the server reads at a time once the request is in: only the client's
// end of the connection is expected.
constexpr std::size_t Drain_Size = 256;

// "GET /a HTTP/1.0" has its first space at 3 and " HTTP/" at 6, which gives "/a". In "GET
// HTTP/1.0" both searches stop at 3, so the target is empty.
std::string Target_Of(const std::string& request) {
  const std::size_t start = request.find(' ');
  const std::size_t end = request.find(" HTTP/");
  if (start == std::string::npos || end == std::string::npos || end <= start) return "";
  return request.substr(start + 1, end - start - 1);
}

}  // namespace

Http_Reply Echo_Target(const std::string& target) {
  return {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + target + "\n", false};
}

struct Instant_Http_Server::State : std::enable_shared_from_this<State> {
  // loopback.sockets holds the open connections only.
  Loopback_Server loopback;
  Http_Responder responder;
  std::size_t requests = 0;  // guarded by loopback's lock

  void Take(const Socket_Pointer& socket) {
    auto buffer = std::make_shared<std::string>();
    asio::async_read_until(
        *socket, asio::dynamic_buffer(*buffer), "\r\n\r\n",
        [self = shared_from_this(), socket, buffer](std::error_code error, std::size_t size) {
          if (error) {
            self->loopback.Drop(socket);
            return;
          }
          self->loopback.Record([&] { ++self->requests; });
          // The read may bring in bytes beyond the blank line; size ends with it, so only the head
          // is searched.
          auto reply =
              std::make_shared<Http_Reply>(self->responder(Target_Of(buffer->substr(0, size))));
          asio::async_write(*socket, asio::buffer(reply->text),
                            [self, socket, reply](std::error_code write_error, std::size_t) {
                              if (write_error) {
                                self->loopback.Drop(socket);
                                return;
                              }
                              std::error_code ignored;
                              if (!reply->hold) {
                                // Ending the sending side alone tells the client that the reply is
                                // complete, while Drain can still read the client's own end.
                                socket->shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                              }
                              self->Drain(socket, std::make_shared<std::array<char, Drain_Size>>());
                            });
        });
  }

  // Reads until the client leaves, then lets the connection go.
  void Drain(const Socket_Pointer& socket,
             const std::shared_ptr<std::array<char, Drain_Size>>& buffer) {
    socket->async_read_some(asio::buffer(*buffer), [self = shared_from_this(), socket, buffer](
                                                       std::error_code error, std::size_t) {
      if (error) {
        self->loopback.Drop(socket);
        return;
      }
      self->Drain(socket, buffer);
    });
  }
};

Instant_Http_Server::Instant_Http_Server(std::uint16_t port, Http_Responder responder)
    : state_(std::make_shared<State>()) {
  state_->responder = std::move(responder);
  state_->loopback.Listen(port);
  // A plain pointer, because the loopback keeps this callback inside State: a shared one would
  // keep State alive for good.
  state_->loopback.Start(
      [state = state_.get()](const Socket_Pointer& socket) { state->Take(socket); });
}

Instant_Http_Server::~Instant_Http_Server() { state_->loopback.Stop(); }

std::size_t Instant_Http_Server::Requests() const {
  return state_->loopback.Recorded([&] { return state_->requests; });
}

bool Instant_Http_Server::Wait_For_Requests(std::size_t count,
                                            std::chrono::milliseconds limit) const {
  return state_->loopback.Wait_Until([&] { return state_->requests >= count; }, limit);
}
