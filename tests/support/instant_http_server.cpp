#include "tests/support/instant_http_server.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/loopback_server.h"

namespace {

// What the server reads at a time once the request is in: only the client's
// end of the connection is expected.
constexpr std::size_t Drain_Size = 256;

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
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  std::thread runner;
  Http_Responder responder;

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::size_t requests = 0;
  // Open connections only, so that stopping can close them; touched on the
  // runner thread alone.
  std::vector<Socket_Pointer> sockets;

  void Take(const Socket_Pointer& socket) {
    auto buffer = std::make_shared<std::string>();
    asio::async_read_until(
        *socket, asio::dynamic_buffer(*buffer), "\r\n\r\n",
        [self = shared_from_this(), socket, buffer](std::error_code error, std::size_t size) {
          if (error) {
            self->Drop(socket);
            return;
          }
          {
            std::lock_guard<std::mutex> hold(self->lock);
            ++self->requests;
          }
          self->changed.notify_all();
          auto reply =
              std::make_shared<Http_Reply>(self->responder(Target_Of(buffer->substr(0, size))));
          asio::async_write(*socket, asio::buffer(reply->text),
                            [self, socket, reply](std::error_code write_error, std::size_t) {
                              if (write_error) {
                                self->Drop(socket);
                                return;
                              }
                              std::error_code ignored;
                              if (!reply->hold) {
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
        self->Drop(socket);
        return;
      }
      self->Drain(socket, buffer);
    });
  }

  void Drop(const Socket_Pointer& socket) {
    std::error_code ignored;
    socket->close(ignored);
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
  }
};

Instant_Http_Server::Instant_Http_Server(std::uint16_t port, Http_Responder responder)
    : state_(std::make_shared<State>()) {
  state_->responder = std::move(responder);
  Listen_On_Loopback(state_->acceptor, port);
  Accept_Connections(state_);
  state_->runner = std::thread([state = state_] { state->io.run(); });
}

Instant_Http_Server::~Instant_Http_Server() {
  Close_Loopback(state_->io, state_->acceptor, state_->sockets, state_->runner);
}

std::size_t Instant_Http_Server::Requests() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->requests;
}

bool Instant_Http_Server::Wait_For_Requests(std::size_t count,
                                            std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> hold(state_->lock);
  return state_->changed.wait_for(hold, limit, [&] { return state_->requests >= count; });
}
