/*
 * Records what loopback clients send and lets a test write to, end or reset the newest connection.
 * Take registers each accepted socket under an index and starts a Read loop that appends to the
 * records, or leaves it unread until Start_Reading. The test's socket operations are handed to the
 * runner thread through Run, while results come back as copies made under the loopback's lock.
 */
#include "tests/support/fake_stream_server.h"

#include <array>
#include <asio.hpp>

#include "tests/support/loopback_server.h"

namespace {

constexpr std::size_t Read_Size = 4096;

using Read_Buffer = std::shared_ptr<std::array<char, Read_Size>>;

}  // namespace

struct Fake_Stream_Server::State : std::enable_shared_from_this<State> {
  Loopback_Server loopback;
  bool reading = true;  // touched only on the runner thread
  // Guarded by loopback's lock.
  std::string received;
  std::vector<std::string> received_on;
  // Grows in step with received_on and never shrinks, so its size is the number of connections
  // accepted so far, closed ones included.
  std::vector<std::uint16_t> peer_ports;

  // A new connection, the newest in loopback.sockets, which keeps every
  // connection so that its index names it.
  void Take(const Socket_Pointer& socket) {
    std::error_code ignored;
    const std::uint16_t port = socket->remote_endpoint(ignored).port();
    const std::size_t index = loopback.sockets.size() - 1;
    loopback.Record([&] {
      peer_ports.push_back(port);
      received_on.emplace_back();
    });
    if (reading) Read(socket, index, std::make_shared<Read_Buffer::element_type>());
  }

  // Keeps one read in flight per connection: the next starts only after the bytes are recorded, so
  // they stay in order and the buffer can be reused. An orderly end from the client arrives as an
  // error too.
  void Read(const Socket_Pointer& socket, std::size_t index, const Read_Buffer& buffer) {
    auto on_read = [self = shared_from_this(), socket, index, buffer](std::error_code error,
                                                                      std::size_t size) {
      if (error) {
        // The client has gone: let its socket go too.
        std::error_code ignored;
        // Closed but not dropped: erasing it from loopback.sockets would shift the indexes of
        // later connections.
        socket->close(ignored);
        return;
      }
      self->loopback.Record([&] {
        self->received.append(buffer->data(), size);
        self->received_on[index].append(buffer->data(), size);
      });
      self->Read(socket, index, buffer);
    };
    socket->async_read_some(asio::buffer(*buffer), on_read);
  }

  Socket_Pointer Newest() const {
    return loopback.sockets.empty() ? nullptr : loopback.sockets.back();
  }
};

Fake_Stream_Server::Fake_Stream_Server(std::uint16_t port, bool reading)
    : state_(std::make_shared<State>()) {
  state_->reading = reading;
  state_->loopback.Listen(port);
  // Needs the acceptor that Listen opened, and must precede Start so that the first connection
  // gets the small buffer as well.
  if (!reading) state_->loopback.Shrink_Receive_Buffers();
  state_->loopback.Start(
      [state = state_.get()](const Socket_Pointer& socket) { state->Take(socket); });
}

Fake_Stream_Server::~Fake_Stream_Server() { state_->loopback.Stop(); }

std::string Fake_Stream_Server::Received() const {
  return state_->loopback.Recorded([&] { return state_->received; });
}

bool Fake_Stream_Server::Wait_For_Received(std::size_t size,
                                           std::chrono::milliseconds limit) const {
  return state_->loopback.Wait_Until([&] { return state_->received.size() >= size; }, limit);
}

std::string Fake_Stream_Server::Received_On(std::size_t connection) const {
  return state_->loopback.Recorded([&] {
    // An index not accepted yet gives an empty string, as does a connection that has sent nothing.
    return connection < state_->received_on.size() ? state_->received_on[connection] : "";
  });
}

bool Fake_Stream_Server::Wait_For_Received_On(std::size_t connection, std::size_t size,
                                              std::chrono::milliseconds limit) const {
  return state_->loopback.Wait_Until(
      [&] {
        return connection < state_->received_on.size() &&
               state_->received_on[connection].size() >= size;
      },
      limit);
}

void Fake_Stream_Server::Start_Reading() {
  state_->loopback.Run([&] {
    // A second round would put two reads on one socket. Connections accepted later are read from
    // Take, which sees the flag on this same thread, so none is missed or started twice.
    if (state_->reading) return;
    state_->reading = true;
    const std::vector<Socket_Pointer>& sockets = state_->loopback.sockets;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      state_->Read(sockets[i], i, std::make_shared<Read_Buffer::element_type>());
    }
  });
}

std::size_t Fake_Stream_Server::Connections() const {
  return state_->loopback.Recorded([&] { return state_->peer_ports.size(); });
}

bool Fake_Stream_Server::Wait_For_Connections(std::size_t count,
                                              std::chrono::milliseconds limit) const {
  return state_->loopback.Wait_Until([&] { return state_->peer_ports.size() >= count; }, limit);
}

std::vector<std::uint16_t> Fake_Stream_Server::Peer_Ports() const {
  return state_->loopback.Recorded([&] { return state_->peer_ports; });
}

void Fake_Stream_Server::Send(const std::string& chunk) {
  state_->loopback.Run([&] {
    // Null before the first acceptance, when the call does nothing. A client's connect can succeed
    // earlier than that, so wait with Wait_For_Connections first.
    if (Socket_Pointer socket = state_->Newest()) {
      std::error_code ignored;
      asio::write(*socket, asio::buffer(chunk), ignored);
    }
  });
}

void Fake_Stream_Server::Close() {
  state_->loopback.Run([&] {
    if (Socket_Pointer socket = state_->Newest()) {
      std::error_code ignored;
      // Ends only the sending side; a running Read goes on recording until the client closes.
      socket->shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    }
  });
}

void Fake_Stream_Server::Reset() {
  state_->loopback.Run([&] {
    if (Socket_Pointer socket = state_->Newest()) {
      std::error_code ignored;
      // Must come before the close, which then sends RST. The socket stays the newest, so a later
      // Send has no effect until another client is accepted.
      socket->set_option(asio::socket_base::linger(true, 0), ignored);
      socket->close(ignored);
    }
  });
}
