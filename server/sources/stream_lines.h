// The data lines the stream side sends for a subscription, taken from the
// synthetic price path.
#pragma once

#include <cstdint>
#include <string>

#include "server/protocol/subscription_line.h"

// The line sent for subscription at the moment now_ms, without its line end:
// for a timeframe of 0 or less a tick, "key,time,instrument,bid,ask"; for a
// timeframe in minutes the bar being formed,
// "key,bar time,instrument,timeframe,open,high,low,close".
std::string Stream_Line(const Subscription& subscription, std::int64_t now_ms);
