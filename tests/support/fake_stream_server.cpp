/*
 * Runs a scriptable stream server on one background thread, the runner, which does the socket work
 * once the constructor is done. Test threads never touch a socket themselves: they hand an action
 * to State::Run, which posts it to the runner and blocks until it is done. Received bytes and peer
 * ports travel the other way, written by the runner under lock and announced through changed to
 * the waiting calls. A connection has the same index in sockets, received_on and peer_ports.
 */
#include "tests/support/fake_stream_server.h"

#include <array>
#include <asio.hpp>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "tests/support/loopback_server.h"

namespace {

constexpr std::size_t Read_Size = 4096;
// The receive buffer of a server that is not reading, so that a client's
// sends stall soon.
constexpr int Small_Receive_Buffer = 4096;

using Read_Buffer = std::shared_ptr<std::array<char, Read_Size>>;

}  // namespace

struct Fake_Stream_Server::State : std::enable_shared_from_this<State> {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  std::thread runner;

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::string received;
  std::vector<std::string> received_on;
  std::vector<std::uint16_t> peer_ports;
  bool reading = true;  // touched only on the runner thread
  // Every connection, oldest first; touched only on the runner thread.
  std::vector<Socket_Pointer> sockets;

  // A new connection, the newest in sockets.
  void Take(const Socket_Pointer& socket) {
    std::error_code ignored;
    // If the client has already gone, the lookup fails and the recorded port is 0.
    const std::uint16_t port = socket->remote_endpoint(ignored).port();
    // The socket is already in the list, so the third connection gets index 2. Entries must not be
    // removed from sockets, or later indexes would no longer match received_on.
    const std::size_t index = sockets.size() - 1;
    {
      std::lock_guard<std::mutex> hold(lock);
      peer_ports.push_back(port);
      received_on.emplace_back();
    }
    changed.notify_all();
    // Without a read under way, the client's bytes stay in the system's buffers until
    // Start_Reading.
    if (reading) Read(socket, index, std::make_shared<Read_Buffer::element_type>());
  }

  // Keeps one read pending per connection; the next starts only after the bytes are copied out, so
  // a single buffer is enough.
  void Read(const Socket_Pointer& socket, std::size_t index, const Read_Buffer& buffer) {
    auto on_read = [self = shared_from_this(), socket, index, buffer](std::error_code error,
                                                                      std::size_t size) {
      if (error) {
        // The client has gone: let its socket go too.
        std::error_code ignored;
        // The closed socket keeps its place in sockets, so Newest can still return it; a write to
        // it then fails and is ignored.
        socket->close(ignored);
        return;
      }
      {
        std::lock_guard<std::mutex> hold(self->lock);
        self->received.append(buffer->data(), size);
        self->received_on[index].append(buffer->data(), size);
      }
      self->changed.notify_all();
      self->Read(socket, index, buffer);
    };
    socket->async_read_some(asio::buffer(*buffer), on_read);
  }

  // Runs action on the runner thread and waits for it.
  void Run(const std::function<void()>& action) {
    // Must not be called on the runner thread, which would then wait for itself. The captures by
    // reference hold because this call does not return before the action has run.
    std::promise<void> done;
    asio::post(io, [&] {
      action();
      done.set_value();
    });
    done.get_future().wait();
  }

  // Reads sockets without a lock, so call it inside Run only.
  Socket_Pointer Newest() const { return sockets.empty() ? nullptr : sockets.back(); }
};

Fake_Stream_Server::Fake_Stream_Server(std::uint16_t port, bool reading)
    : state_(std::make_shared<State>()) {
  state_->reading = reading;
  Listen_On_Loopback(state_->acceptor, port);
  if (!reading) {
    // Set on the acceptor before the first accept, as accepted sockets take their buffer size from
    // the listening one.
    state_->acceptor.set_option(asio::socket_base::receive_buffer_size(Small_Receive_Buffer));
  }
  Accept_Connections(state_);
  // Started last: run() returns as soon as it has no work, so an accept must already be pending.
  state_->runner = std::thread([state = state_] { state->io.run(); });
}

Fake_Stream_Server::~Fake_Stream_Server() {
  Close_Loopback(state_->io, state_->acceptor, state_->sockets, state_->runner);
}

std::string Fake_Stream_Server::Received() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->received;
}

bool Fake_Stream_Server::Wait_For_Received(std::size_t size,
                                           std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> hold(state_->lock);
  return state_->changed.wait_for(hold, limit, [&] { return state_->received.size() >= size; });
}

std::string Fake_Stream_Server::Received_On(std::size_t connection) const {
  std::lock_guard<std::mutex> hold(state_->lock);
  // A connection not accepted yet gives an empty string, the same as one that has sent nothing.
  return connection < state_->received_on.size() ? state_->received_on[connection] : "";
}

bool Fake_Stream_Server::Wait_For_Received_On(std::size_t connection, std::size_t size,
                                              std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> hold(state_->lock);
  return state_->changed.wait_for(hold, limit, [&] {
    // An index not accepted yet counts as not arrived, so a test may start waiting before the
    // client connects.
    return connection < state_->received_on.size() &&
           state_->received_on[connection].size() >= size;
  });
}

void Fake_Stream_Server::Start_Reading() {
  state_->Run([&] {
    // A second call must not add a second read per socket. No connection can be accepted between
    // setting the flag and the loop, as both run on the runner; later ones start their own read in
    // Take.
    if (state_->reading) return;
    state_->reading = true;
    for (std::size_t i = 0; i < state_->sockets.size(); ++i) {
      state_->Read(state_->sockets[i], i, std::make_shared<Read_Buffer::element_type>());
    }
  });
}

std::size_t Fake_Stream_Server::Connections() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  // Ports are never removed, so closed connections still count.
  return state_->peer_ports.size();
}

bool Fake_Stream_Server::Wait_For_Connections(std::size_t count,
                                              std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> hold(state_->lock);
  return state_->changed.wait_for(hold, limit, [&] { return state_->peer_ports.size() >= count; });
}

std::vector<std::uint16_t> Fake_Stream_Server::Peer_Ports() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->peer_ports;
}

void Fake_Stream_Server::Send(const std::string& chunk) {
  state_->Run([&] {
    // With no connection yet, nothing is sent and no error is reported. The write blocks the
    // runner, so reading and accepting pause until the client takes the bytes.
    if (Socket_Pointer socket = state_->Newest()) {
      std::error_code ignored;
      asio::write(*socket, asio::buffer(chunk), ignored);
    }
  });
}

void Fake_Stream_Server::Close() {
  state_->Run([&] {
    if (Socket_Pointer socket = state_->Newest()) {
      std::error_code ignored;
      // The receiving side stays open, so what the client sends afterwards is still recorded.
      socket->shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    }
  });
}

void Fake_Stream_Server::Reset() {
  state_->Run([&] {
    if (Socket_Pointer socket = state_->Newest()) {
      std::error_code ignored;
      // Zero linger turns the close into a reset; the pending read then fails and ends its loop.
      socket->set_option(asio::socket_base::linger(true, 0), ignored);
      socket->close(ignored);
    }
  });
}
