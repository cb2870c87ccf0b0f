// The stream side's subscription line, "TICKER:<instrument>:<timeframe>:
// <key>": its reading and its one written form. Pure functions.
#pragma once

#include <cstddef>
#include <string>

// The most bytes of a line a client may send; a longer one is ignored whole.
constexpr std::size_t Subscription_Line_Limit = 256;
// The most characters of an instrument and of a key.
constexpr std::size_t Instrument_Text_Limit = 32;
constexpr std::size_t Key_Text_Limit = 16;

struct Subscription {
  std::string instrument;
  int timeframe = 0;
  std::string key;
};

// Reads a line without its line end (a trailing carriage return is allowed).
// The key follows the last colon and the timeframe the colon before it; both
// and the instrument must be non-empty, visible ASCII and within their limits.
bool Parse_Subscription(const std::string& line, Subscription* subscription);

// The line that stands for subscription whatever form it was read in (a
// timeframe of "-0" is written 0): the log shows it, the upstream server of
// --record is sent it and the recordings are filed under it.
std::string Format_Subscription(const Subscription& subscription);
