// The stream side's replay source: the lines recorded for a subscription
// (--replay), each sent at its recorded offset from the subscription.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "server/net/server.h"
#include "server/protocol/subscription_line.h"

struct Stream_Client;
struct Replay_Play;

// A client's playbacks, one for each of its subscriptions that has recorded
// lines, by key.
struct Replay_State {
  std::map<std::string, std::shared_ptr<Replay_Play>> plays;
};

// Plays the lines recorded for subscription, one of the client's own, from
// their start, in place of any playback of its key; logs that there are none
// when none were recorded.
void Subscribe_Replay(Server& server, const std::shared_ptr<Stream_Client>& client,
                      const Subscription& subscription);

// Stops every playback of a client being closed.
void Stop_Replay(Stream_Client& client);
