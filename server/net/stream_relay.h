// The stream side's relay (--record): each client gets a connection of its
// own to the upstream server, which is sent the client's subscriptions; the
// upstream server's lines are relayed to the client and recorded under the
// subscriptions whose key they begin with.
#pragma once

#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "server/net/server.h"
#include "server/protocol/line_reader.h"
#include "server/protocol/subscription_line.h"

struct Stream_Client;

// Bytes read from the upstream server per receive.
constexpr std::size_t Relay_Read_Size = 4096;
// The most bytes of an upstream line held until its line feed; a longer
// piece is relayed as it stands and not recorded.
constexpr std::size_t Upstream_Line_Limit = std::size_t{64} * 1024;

// A subscription sent upstream, and when it was sent.
struct Recorded_Subscription {
  std::string line;
  std::string key;
  std::chrono::steady_clock::time_point start;
};

// A client's upstream connection, what waits to be written to it, and the
// subscriptions whose lines are recorded.
struct Relay_State {
  std::shared_ptr<asio::ip::tcp::socket> upstream;
  std::string waiting;
  std::string writing;
  Line_Reader lines{Upstream_Line_Limit, Over_Long_Rest::Read_On};
  std::vector<Recorded_Subscription> recorded;  // a key at most once
  std::array<char, Relay_Read_Size> chunk;
  bool ready = false;  // connected
};

// Connects the client's upstream connection; the client is closed when that
// fails. Subscriptions made meanwhile wait for it.
void Open_Relay(Server& server, const std::shared_ptr<Stream_Client>& client);

// Sends subscription, one of the client's own, upstream and records its lines
// from now on, in place of any recording of its key.
void Subscribe_Relay(Server& server, const std::shared_ptr<Stream_Client>& client,
                     const Subscription& subscription);

// Closes the upstream connection of a client being closed.
void Close_Relay(Stream_Client& client);
