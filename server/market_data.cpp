#include "server/market_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

#include "server/calendar.h"
#include "server/hashing.h"

namespace {

// The price is the base price times exp of a sum of value-noise octaves with
// periods of 2^k seconds and amplitudes growing with the square root of the
// period, which is how a random walk's spread grows: about 0.6 % a day.
constexpr int Octave_Count = 23;  // the slowest lasts about seven weeks
constexpr double Step_Amplitude = 2.0e-5;
// Points of a bar sampled for its high and low, besides its open and close.
constexpr int Bar_Samples = 30;
// Ticks fall at most twice Tick_Gap_Limit seconds apart.
constexpr std::int64_t Tick_Gap_Limit = 9;

// Bits fixed by value, behind the prices, volumes and tick times: splitmix64's
// step, which adds an odd constant before it scrambles, so 0 gives more than 0.
std::uint64_t Noise_Bits(std::uint64_t value) { return Scrambled(value + 0x9E3779B97F4A7C15ull); }

std::uint64_t Symbol_Seed(const std::string& symbol) { return Noise_Bits(Text_Hash(symbol)); }

// A value in [-1, 1] fixed by the seed, the octave and the step.
double Lattice(std::uint64_t seed, int octave, std::int64_t step) {
  const std::uint64_t bits =
      Noise_Bits(seed ^ Noise_Bits(static_cast<std::uint64_t>(octave) * 0x1000193ull ^
                                   static_cast<std::uint64_t>(step)));
  return static_cast<double>(bits >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

double Log_Offset(std::uint64_t seed, std::int64_t milliseconds) {
  double sum = 0;
  for (int octave = 0; octave < Octave_Count; ++octave) {
    const std::int64_t period_ms = std::int64_t{1000} << octave;
    std::int64_t step = milliseconds / period_ms;
    std::int64_t into = milliseconds % period_ms;
    if (into < 0) {
      into += period_ms;
      --step;
    }
    const double t = static_cast<double>(into) / static_cast<double>(period_ms);
    const double smooth = t * t * (3 - 2 * t);
    const double value =
        Lattice(seed, octave, step) * (1 - smooth) + Lattice(seed, octave, step + 1) * smooth;
    sum += value * Step_Amplitude * std::sqrt(static_cast<double>(std::int64_t{1} << octave));
  }
  return sum;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

double Rounded(double price, int digits) {
  const double scale = std::pow(10.0, digits);
  return std::round(price * scale) / scale;
}

}  // namespace

Symbol_Traits Traits_Of(const std::string& symbol) {
  const std::uint64_t seed = Symbol_Seed(symbol);
  const double spread_unit = static_cast<double>(seed % 1000) / 1000.0;
  const bool currency_pair =
      symbol.size() == 6 &&
      std::all_of(symbol.begin(), symbol.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (symbol.rfind("XAU", 0) == 0) return {1800 + static_cast<double>(seed % 600), 2, 0.3};
  if (symbol.rfind("XAG", 0) == 0) return {20 + static_cast<double>(seed % 10), 3, 0.025};
  if (Contains(symbol, "BTC")) return {30000 + static_cast<double>(seed % 40000), 2, 15};
  if (Contains(symbol, "JPY")) return {110 + static_cast<double>(seed % 60), 3, 0.012};
  if (currency_pair) {
    return {0.6 + static_cast<double>(seed % 90) / 100.0, 5, 0.00008 + spread_unit * 0.0001};
  }
  return {20 + static_cast<double>(seed % 480), 2, 0.02 + spread_unit * 0.05};
}

double Mid_Price(const std::string& symbol, std::int64_t milliseconds) {
  const Symbol_Traits traits = Traits_Of(symbol);
  return traits.base_price * std::exp(Log_Offset(Symbol_Seed(symbol), milliseconds));
}

Bar Make_Bar(const std::string& symbol, std::int64_t start, std::int64_t seconds) {
  const Symbol_Traits traits = Traits_Of(symbol);
  const std::uint64_t seed = Symbol_Seed(symbol);
  const std::int64_t start_ms = start * 1000;
  const std::int64_t length_ms = std::max<std::int64_t>(seconds, 1) * 1000;
  Bar bar;
  bar.time = start;
  bar.open = Rounded(traits.base_price * std::exp(Log_Offset(seed, start_ms)), traits.digits);
  bar.close = Rounded(traits.base_price * std::exp(Log_Offset(seed, start_ms + length_ms - 1000)),
                      traits.digits);
  bar.high = std::max(bar.open, bar.close);
  bar.low = std::min(bar.open, bar.close);
  for (int sample = 1; sample <= Bar_Samples; ++sample) {
    const std::int64_t at = start_ms + length_ms * sample / (Bar_Samples + 1);
    const double price = Rounded(traits.base_price * std::exp(Log_Offset(seed, at)), traits.digits);
    bar.high = std::max(bar.high, price);
    bar.low = std::min(bar.low, price);
  }
  const std::uint64_t bits = Noise_Bits(seed ^ static_cast<std::uint64_t>(start));
  bar.volume = static_cast<std::int64_t>(seconds / 60 * 10 + static_cast<std::int64_t>(bits % 500));
  return bar;
}

std::string Price_Text(const Symbol_Traits& traits, double price) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", traits.digits, price);
  return text;
}

std::string Bars_Csv(const std::string& symbol, int timeframe, std::int64_t from, std::int64_t to) {
  std::string csv = "time,open,high,low,close,volume\n";
  if (timeframe <= 0 || to <= from) return csv;
  const std::int64_t seconds = std::int64_t{timeframe} * 60;
  std::int64_t first = from / seconds * seconds;
  if (first < from) first += seconds;
  // Only the newest Bar_Limit bars are made.
  const std::int64_t count = (to - first + seconds - 1) / seconds;
  if (count > static_cast<std::int64_t>(Bar_Limit)) {
    first += (count - static_cast<std::int64_t>(Bar_Limit)) * seconds;
  }
  const Symbol_Traits traits = Traits_Of(symbol);
  for (std::int64_t start = first; start < to; start += seconds) {
    const Bar bar = Make_Bar(symbol, start, seconds);
    csv += Format_Time(bar.time) + "," + Price_Text(traits, bar.open) + "," +
           Price_Text(traits, bar.high) + "," + Price_Text(traits, bar.low) + "," +
           Price_Text(traits, bar.close) + "," + std::to_string(bar.volume) + "\n";
  }
  return csv;
}

std::string Ticks_Csv(const std::string& symbol, std::int64_t from, std::int64_t to) {
  const Symbol_Traits traits = Traits_Of(symbol);
  const std::uint64_t seed = Symbol_Seed(symbol);
  // One tick falls in each slot of Tick_Gap_Limit seconds, at an offset fixed
  // by the symbol and the slot, so any range sees the same ticks. Only the
  // newest Tick_Limit rows are kept, so older slots are never visited.
  const std::int64_t span = static_cast<std::int64_t>(Tick_Limit + 1) * Tick_Gap_Limit;
  if (to - from > span) from = to - span;
  std::deque<std::string> rows;
  std::int64_t at = from / Tick_Gap_Limit * Tick_Gap_Limit;
  for (; at < to; at += Tick_Gap_Limit) {
    const std::int64_t offset = static_cast<std::int64_t>(
        Noise_Bits(seed ^ static_cast<std::uint64_t>(at)) % Tick_Gap_Limit);
    const std::int64_t time = at + offset;
    if (time < from || time >= to) continue;
    const double bid = Rounded(Mid_Price(symbol, time * 1000) - traits.spread / 2, traits.digits);
    const double ask = Rounded(bid + traits.spread, traits.digits);
    rows.push_back(Format_Time(time) + "," + Price_Text(traits, bid) + "," +
                   Price_Text(traits, ask) + "\n");
    if (rows.size() > Tick_Limit) rows.pop_front();
  }
  std::string csv = "time,bid,ask\n";
  for (const std::string& row : rows) csv += row;
  return csv;
}
