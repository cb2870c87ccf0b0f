// The stream side's synthetic source: each subscription's line sent as its
// price path ticks, from the synthetic market or from --data's files.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "server/net/server.h"
#include "server/protocol/subscription_line.h"

struct Stream_Client;

// What the ticker keeps of a subscription: the line sent last and when the
// next one is due, in milliseconds of the system clock.
struct Synthetic_Feed {
  std::string sent;
  std::int64_t due_ms = 0;
};

// A client's synthetic lines: a feed for each of its subscriptions, by key,
// and the one timer that wakes when the next is due.
struct Synthetic_State {
  explicit Synthetic_State(asio::io_context& io) : ticker(io) {}
  asio::steady_timer ticker;
  std::map<std::string, Synthetic_Feed> feeds;
};

// Sends the line of subscription, one of the client's own, at once and then
// each time it changes.
void Subscribe_Synthetic(Server& server, const std::shared_ptr<Stream_Client>& client,
                         const Subscription& subscription);

// Stops the ticker of a client being closed.
void Stop_Synthetic(Stream_Client& client);
