// What the fake servers share: a listener on loopback, served by one thread,
// and its orderly end.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using Socket_Pointer = std::shared_ptr<asio::ip::tcp::socket>;

// Opens acceptor on 127.0.0.1:port, ready to accept.
inline void Listen_On_Loopback(asio::ip::tcp::acceptor& acceptor, std::uint16_t port) {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
}

// Accepts connections one after another on the serving thread until the
// acceptor is closed: each is kept in state->sockets, for Close_Loopback, and
// handed to state->Take.
template <typename State>
void Accept_Connections(const std::shared_ptr<State>& state) {
  auto socket = std::make_shared<asio::ip::tcp::socket>(state->io);
  state->acceptor.async_accept(*socket, [state, socket](std::error_code error) {
    if (error) return;
    state->sockets.push_back(socket);
    state->Take(socket);
    Accept_Connections(state);
  });
}

// Closes the acceptor and every connection on the serving thread, then waits
// for that thread: io.run() returns once the last handler has run, so
// nothing is left behind.
inline void Close_Loopback(asio::io_context& io, asio::ip::tcp::acceptor& acceptor,
                           std::vector<Socket_Pointer>& sockets, std::thread& runner) {
  asio::post(io, [&] {
    std::error_code ignored;
    acceptor.close(ignored);
    for (auto& socket : sockets) socket->close(ignored);
  });
  runner.join();
  sockets.clear();
}
