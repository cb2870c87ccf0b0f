// Synthetic market data: prices that move like a market's, computed from the
// symbol and the time alone, so the same question always gets the same
// answer and overlapping questions agree.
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

// The mid price of symbol at a moment given in milliseconds since the epoch.
double Mid_Price(const std::string& symbol, std::int64_t milliseconds);

struct Bar {
  std::int64_t time;  // start, seconds since the epoch
  double open, high, low, close;
  std::int64_t volume;
};

// The bar of symbol that starts at start and lasts seconds.
Bar Make_Bar(const std::string& symbol, std::int64_t start, std::int64_t seconds);

// The most rows one answer carries; a longer range is cut at its end.
constexpr std::size_t Bar_Limit = 5000;
constexpr std::size_t Tick_Limit = 10000;

// The bar CSV: a header line "time,open,high,low,close,volume", then one row
// per bar of timeframe minutes that starts in [from, to), oldest first, at
// most Bar_Limit of them (the newest).
std::string Bars_Csv(const std::string& symbol, int timeframe, std::int64_t from, std::int64_t to);

// The tick CSV: "time,bid,ask" and one row per tick in [from, to), oldest
// first, at most Tick_Limit (the newest).
std::string Ticks_Csv(const std::string& symbol, std::int64_t from, std::int64_t to);

// A price written with the symbol's decimals.
std::string Price_Text(const Symbol_Traits& traits, double price);
