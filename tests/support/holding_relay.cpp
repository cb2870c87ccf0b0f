/*
 * Joins each accepted client to a new connection to the upstream port and copies bytes both ways.
 * Take connects, then starts two Pump loops on the runner thread, one per direction, which differ
 * only in what they do when their source ends.
 */
#include "tests/support/holding_relay.h"

#include <array>
#include <asio.hpp>
#include <functional>

#include "tests/support/loopback_server.h"

namespace {

// Bytes per read in either direction.
constexpr std::size_t Relay_Buffer_Size = 16384;

}  // namespace

struct Holding_Relay::State : std::enable_shared_from_this<State> {
  Loopback_Server loopback;
  std::uint16_t upstream_port = 0;

  void Take(const Socket_Pointer& client) {
    auto upstream = std::make_shared<asio::ip::tcp::socket>(loopback.io);
    // Stop closes it with the rest.
    loopback.sockets.push_back(upstream);
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), upstream_port);
    upstream->async_connect(
        endpoint, [self = shared_from_this(), client, upstream](std::error_code error) {
          if (error) {
            self->loopback.Drop(client);
            return;
          }
          // An orderly end from the client counts as leaving, even if it only shut down its
          // sending side: the upstream is closed and any answer still to come is cut off.
          self->Pump(client, upstream, [self, upstream] { self->loopback.Drop(upstream); });
          // The client's connection outlives the upstream's close.
          self->Pump(upstream, client, [] {});
        });
  }

  // Copies what from sends to to until from ends, then calls ended.
  void Pump(const Socket_Pointer& from, const Socket_Pointer& to, std::function<void()> ended) {
    // Each round reads at most one buffer, and the next read starts only once that is written
    // whole. This keeps the order and holds a fast sender to the receiver's pace: 40000 bytes take
    // at least three rounds.
    auto buffer = std::make_shared<std::array<char, Relay_Buffer_Size>>();
    from->async_read_some(
        asio::buffer(*buffer), [self = shared_from_this(), from, to, buffer,
                                ended = std::move(ended)](std::error_code error, std::size_t size) {
          if (error) {
            ended();
            return;
          }
          asio::async_write(*to, asio::buffer(*buffer, size),
                            [self, from, to, buffer, ended](std::error_code failed, std::size_t) {
                              if (!failed) self->Pump(from, to, ended);
                            });
        });
  }
};

Holding_Relay::Holding_Relay(std::uint16_t port, std::uint16_t upstream_port)
    : state_(std::make_shared<State>()) {
  // Set before Start, because Take reads it on the runner thread.
  state_->upstream_port = upstream_port;
  state_->loopback.Listen(port);
  state_->loopback.Start(
      [state = state_.get()](const Socket_Pointer& socket) { state->Take(socket); });
}

Holding_Relay::~Holding_Relay() { state_->loopback.Stop(); }
