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

using Read_Buffer = std::shared_ptr<std::array<char, Read_Size>>;

}  // namespace

struct Fake_Stream_Server::State : std::enable_shared_from_this<State> {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  std::thread runner;

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::string received;
  std::vector<std::uint16_t> peer_ports;
  // Every connection, oldest first; touched only on the runner thread.
  std::vector<Socket_Pointer> sockets;

  void Accept() {
    auto socket = std::make_shared<asio::ip::tcp::socket>(io);
    acceptor.async_accept(*socket, [self = shared_from_this(), socket](std::error_code error) {
      if (error) return;
      std::error_code ignored;
      const std::uint16_t port = socket->remote_endpoint(ignored).port();
      self->sockets.push_back(socket);
      {
        std::lock_guard<std::mutex> hold(self->lock);
        self->peer_ports.push_back(port);
      }
      self->changed.notify_all();
      self->Read(socket, std::make_shared<Read_Buffer::element_type>());
      self->Accept();
    });
  }

  void Read(const Socket_Pointer& socket, const Read_Buffer& buffer) {
    auto on_read = [self = shared_from_this(), socket, buffer](std::error_code error,
                                                               std::size_t size) {
      if (error) {
        // The client has gone: let its socket go too.
        std::error_code ignored;
        socket->close(ignored);
        return;
      }
      {
        std::lock_guard<std::mutex> hold(self->lock);
        self->received.append(buffer->data(), size);
      }
      self->changed.notify_all();
      self->Read(socket, buffer);
    };
    socket->async_read_some(asio::buffer(*buffer), on_read);
  }

  // Runs action on the runner thread and waits for it.
  void Run(const std::function<void()>& action) {
    std::promise<void> done;
    asio::post(io, [&] {
      action();
      done.set_value();
    });
    done.get_future().wait();
  }

  Socket_Pointer Newest() const { return sockets.empty() ? nullptr : sockets.back(); }
};

Fake_Stream_Server::Fake_Stream_Server(std::uint16_t port) : state_(std::make_shared<State>()) {
  Listen_On_Loopback(state_->acceptor, port);
  state_->Accept();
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

std::size_t Fake_Stream_Server::Connections() const {
  std::lock_guard<std::mutex> hold(state_->lock);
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
      socket->shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    }
  });
}

void Fake_Stream_Server::Reset() {
  state_->Run([&] {
    if (Socket_Pointer socket = state_->Newest()) {
      std::error_code ignored;
      socket->set_option(asio::socket_base::linger(true, 0), ignored);
      socket->close(ignored);
    }
  });
}
