/*
 * Plays canned HTTP answers to loopback clients, one script per connection. Take reads one request
 * head from each accepted socket, records it and picks a script; Play writes the chunks one timer
 * at a time, Write_Filler adds bulk bytes, and Finish ends the connection as the script says.
 * These steps run on the loopback's single thread, and the test reaches the script queue and
 * request records only under its lock.
 */
#include "tests/support/fake_http_server.h"

#include <array>
#include <asio.hpp>
#include <cstdint>
#include <deque>
#include <functional>

#include "tests/support/loopback_server.h"

namespace {

// Bytes per write of filler.
constexpr std::size_t Filler_Size = 65536;
// A filler count that never runs out.
constexpr std::size_t Endless = SIZE_MAX;

}  // namespace

// Gives no Content-Length, so the body runs to the end of the connection: a client knows it is
// complete only once the ending closes it.
Http_Script Ok_Answer(const std::string& body) {
  Http_Script script;
  script.chunks.push_back("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body);
  return script;
}

// The length lets a client find the end of the body without a close, as with the Hold ending; the
// body "default\n" gives Content-Length: 8.
Http_Script Framed_Answer(const std::string& body) {
  Http_Script script;
  script.chunks.push_back("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body);
  return script;
}

struct Fake_Http_Server::State : std::enable_shared_from_this<State> {
  Loopback_Server loopback;
  // Guarded by loopback's lock.
  std::deque<Http_Script> scripts;
  std::vector<std::string> requests;
  // Raised together with requests, so it counts connections whose request head arrived whole, not
  // those merely accepted.
  std::size_t connections = 0;

  void Take(const Socket_Pointer& socket) {
    auto buffer = std::make_shared<std::string>();
    asio::async_read_until(
        *socket, asio::dynamic_buffer(*buffer), "\r\n\r\n",
        [self = shared_from_this(), socket, buffer](std::error_code error, std::size_t size) {
          if (error) return;
          Http_Script script;
          self->loopback.Record([&] {
            // The read may take in bytes beyond the blank line; size stops just after it, so a
            // request body is left out of the record.
            self->requests.push_back(buffer->substr(0, size));
            ++self->connections;
            if (self->scripts.empty()) {
              script = Ok_Answer("default\n");
            } else {
              script = std::move(self->scripts.front());
              self->scripts.pop_front();
            }
          });
          self->Play(socket, std::make_shared<Http_Script>(std::move(script)), 0);
        });
  }

  // Writes each chunk after a pause, then the filler, and ends the connection
  // after another pause, so the client is waiting in a receive when the end
  // comes: under Wine, a reset that finds no receive waiting reads as an
  // orderly end.
  void Play(const std::shared_ptr<asio::ip::tcp::socket>& socket,
            const std::shared_ptr<Http_Script>& script, std::size_t next) {
    // The handler holds the timer, because destroying it would cancel the wait. Two chunks at the
    // default 30 ms pause, with no filler, take three waits, so the ending comes after about 90
    // ms.
    auto timer = std::make_shared<asio::steady_timer>(loopback.io, script->pause);
    timer->async_wait([self = shared_from_this(), socket, script, next, timer](std::error_code) {
      if (next == script->chunks.size() && script->filler_bytes == 0) {
        self->Finish(socket, script->ending);
        return;
      }
      if (next == script->chunks.size()) {
        self->Write_Filler(socket, std::make_shared<std::string>(Filler_Size, 'x'),
                           script->filler_bytes,
                           [self, socket, script] { self->Pause_Then_Finish(socket, script); });
        return;
      }
      std::error_code error;
      asio::write(*socket, asio::buffer(script->chunks[next]), error);
      if (error) return;
      self->Play(socket, script, next + 1);
    });
  }

  void Pause_Then_Finish(const Socket_Pointer& socket, const std::shared_ptr<Http_Script>& script) {
    auto timer = std::make_shared<asio::steady_timer>(loopback.io, script->pause);
    timer->async_wait([self = shared_from_this(), socket, script, timer](std::error_code) {
      self->Finish(socket, script->ending);
    });
  }

  void Finish(const std::shared_ptr<asio::ip::tcp::socket>& socket, Http_Script::Ending ending) {
    std::error_code ignored;
    switch (ending) {
      case Http_Script::Ending::Close:
        // Sends the end of the stream but leaves the receive side open; the read below completes
        // when the client closes or sends more, and only then is the socket closed.
        socket->shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        // Let the client read to the end before the socket goes.
        {
          auto drain = std::make_shared<std::array<char, 256>>();
          socket->async_read_some(asio::buffer(*drain),
                                  [socket, drain](std::error_code, std::size_t) {
                                    std::error_code ignore;
                                    socket->close(ignore);
                                  });
        }
        break;
      case Http_Script::Ending::Reset:
        // Linger with a zero timeout makes the close discard unsent data and send RST, so it has
        // to be set first.
        socket->set_option(asio::socket_base::linger(true, 0), ignored);
        socket->close(ignored);
        break;
      case Http_Script::Ending::Hold:
        break;
      case Http_Script::Ending::Endless:
        Write_Filler(socket, std::make_shared<std::string>(Filler_Size, 'x'), Endless, [] {});
        break;
    }
  }

  // Writes count filler bytes, Endless for no end, then calls done; a write
  // that fails, once the client has gone, ends the answer.
  void Write_Filler(const Socket_Pointer& socket, const std::shared_ptr<std::string>& filler,
                    std::size_t count, std::function<void()> done) {
    if (count == 0) {
      done();
      return;
    }
    const std::size_t size = count < filler->size() ? count : filler->size();
    // The bytes are not copied, so the handler holds filler until they are out. A count of 100000
    // goes as 65536 bytes and then 34464, and the call with 0 left runs done.
    asio::async_write(*socket, asio::buffer(*filler, size),
                      [self = shared_from_this(), socket, filler, count, size,
                       done = std::move(done)](std::error_code error, std::size_t) mutable {
                        if (error) return;
                        self->Write_Filler(socket, filler, count == Endless ? count : count - size,
                                           std::move(done));
                      });
  }
};

Fake_Http_Server::Fake_Http_Server(std::uint16_t port) : state_(std::make_shared<State>()) {
  state_->loopback.Listen(port);
  // Captures a plain pointer because the state itself stores this function: a shared_ptr would
  // make it own itself. The destructor's Stop joins the thread before the pointer can dangle.
  state_->loopback.Start(
      [state = state_.get()](const Socket_Pointer& socket) { state->Take(socket); });
}

Fake_Http_Server::~Fake_Http_Server() { state_->loopback.Stop(); }

void Fake_Http_Server::Add_Script(Http_Script script) {
  state_->loopback.Record([&] { state_->scripts.push_back(std::move(script)); });
}

std::vector<std::string> Fake_Http_Server::Requests() const {
  return state_->loopback.Recorded([&] { return state_->requests; });
}

// Woken when the head is recorded, before the first chunk goes out, so true does not mean that the
// answer was sent.
bool Fake_Http_Server::Wait_For_Requests(std::size_t count, std::chrono::milliseconds limit) const {
  return state_->loopback.Wait_Until([&] { return state_->requests.size() >= count; }, limit);
}

std::size_t Fake_Http_Server::Connections() const {
  return state_->loopback.Recorded([&] { return state_->connections; });
}

std::uint16_t Fake_Http_Server::Port() const { return state_->loopback.Port(); }
