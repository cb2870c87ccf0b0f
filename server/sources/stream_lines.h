// The data lines the stream side sends for a subscription, taken from the
// synthetic price path, and when each is due.
#pragma once

#include <cstdint>
#include <string>

#include "server/protocol/subscription_line.h"

// The line for subscription at the moment now_ms, without its line end: for a
// timeframe of 0 or less the last tick by then, "key,time,instrument,bid,ask"
// with the tick's own time; for a timeframe in minutes the bar being formed,
// "key,bar time,instrument,timeframe,open,high,low,close".
std::string Stream_Line(const Subscription& subscription, std::int64_t now_ms);

// When the line after one made at sent_ms is due: at the instrument's next
// tick, and at least gap_ms after sent_ms, so ticks closer together than that
// are sent as the newest of them. False when the market trades no tick in
// the next days (the line it would make is the one already sent).
bool Next_Line_Due(const Subscription& subscription, std::int64_t sent_ms, std::int64_t gap_ms,
                   std::int64_t* due_ms);
