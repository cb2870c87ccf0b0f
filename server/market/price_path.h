// Synthetic market data: one price path per symbol, computed from the symbol
// and the time alone, from which every answer about that symbol is taken.
// The path is ticks; a minute bar is the aggregate of its ticks and a longer
// bar the aggregate of its minute bars, so every timeframe, range, quote and
// stream line agrees with every other. Nothing trades while the trading
// calendar is closed. Prices are whole points (price times 10^digits).
// price_path.cpp holds the model, path_walker.cpp the walks over it and
// price_csv.cpp the texts taken from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Symbol_Traits {
  double base_price;
  int digits;     // decimals of a price
  double spread;  // ask minus bid
};

Symbol_Traits Traits_Of(const std::string& symbol);

// The spread in points, added to a tick's bid for its ask.
std::int64_t Spread_Points(const Symbol_Traits& traits);

struct Tick {
  std::int64_t time_ms;  // milliseconds since the epoch; no two ticks share one
  std::int64_t bid;      // points
};

struct Bar {
  std::int64_t time;                    // start, seconds since the epoch
  std::int64_t open, high, low, close;  // points
  std::int64_t volume;                  // ticks; 0 for a bar in which nothing traded
};

// The last tick of symbol by the end of the second at. While the market is
// closed that is the last tick before the break.
Tick Last_Tick(const std::string& symbol, std::int64_t at);
// The same at a millisecond: the last tick at or before at_ms.
Tick Last_Tick_Ms(const std::string& symbol, std::int64_t at_ms);

// The first tick of symbol after after_ms; false when the market trades none
// in the next ten days.
bool Next_Tick(const std::string& symbol, std::int64_t after_ms, Tick* next);

// The aggregate of symbol's ticks in [from, to), its time from; false when
// nothing traded in it.
bool Path_Range(const std::string& symbol, std::int64_t from, std::int64_t to, Bar* bar);

// The timeframes, in minutes, whose bars follow the calendar.
constexpr int Weekly_Timeframe = 10080;
constexpr int Monthly_Timeframe = 43200;

// Where the bar of timeframe minutes that holds at starts: 1440 at 00:00 UTC,
// Weekly_Timeframe on Monday 00:00 UTC, Monthly_Timeframe on the 1st of the
// month 00:00 UTC, and any other timeframe on a multiple of its length since
// the epoch.
std::int64_t Bar_Start(int timeframe, std::int64_t at);
// The start of the bar after the one that starts at start.
std::int64_t Next_Bar_Start(int timeframe, std::int64_t start);

// The bar of timeframe minutes being formed at at_ms: the aggregate of its
// ticks up to at_ms. When nothing has traded in it yet, the last bar that
// traded, as it was at its last tick, which is the whole bar.
Bar Forming_Bar(const std::string& symbol, int timeframe, std::int64_t at_ms);

// The most rows one answer carries; a longer range is cut at its end.
constexpr std::size_t Bar_Limit = 5000;
constexpr std::size_t Tick_Limit = 10000;

// The bar CSV: a header line "time,open,high,low,close,volume", then one row
// per bar of timeframe minutes that starts in [from, to) and in which
// something traded, oldest first, at most Bar_Limit of them (the newest).
std::string Bars_Csv(const std::string& symbol, int timeframe, std::int64_t from, std::int64_t to);

// The tick CSV: "time,bid,ask" and one row per tick in [from, to), oldest
// first, at most Tick_Limit (the newest).
std::string Ticks_Csv(const std::string& symbol, std::int64_t from, std::int64_t to);

// A price written with the symbol's decimals.
std::string Price_Text(const Symbol_Traits& traits, double price);
std::string Points_Text(const Symbol_Traits& traits, std::int64_t points);
