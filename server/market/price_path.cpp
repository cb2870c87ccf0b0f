// The path is made top down. A day's bar comes from a slow function of time:
// it opens where that function stands when the session opens and closes
// where it stands just before the session ends, so a day closes near where
// the next opens and the weekend leaves a gap. A day is then split into its
// hours, an hour into its minutes and a minute into its ticks, each split a
// pure function of the symbol and the parent bar, so any range finds the same
// children.
#include "server/market/price_path.h"

#include <algorithm>
#include <cmath>

#include "server/market/civil_time.h"
#include "server/market/hashing.h"
#include "server/market/price_model.h"
#include "server/market/trading_hours.h"

namespace {

// The epoch fell on a Thursday: the first Monday is four days on.
constexpr std::int64_t First_Monday = 4 * Seconds_Per_Day;

// The slow function is the base price times exp of a sum of value-noise
// octaves with periods of 2^k seconds and amplitudes growing with the square
// root of the period, which is how a random walk's spread grows: about 0.6 %
// a day.
constexpr int Octave_Count = 23;  // the slowest lasts about seven weeks
constexpr double Step_Amplitude = 1.5e-5;
// The deviation of a week's offset, as a share of the price: weekend gaps are
// then about a twentieth of a per cent.
constexpr double Weekend_Gap = 0.0004;
// A day's high and low reach beyond its open and close by up to this share of
// the price times the square root of its trading hours (0.4 % over 24 hours).
constexpr double Hourly_Excursion = 0.0008;

std::uint64_t Symbol_Seed(const std::string& symbol) { return Splitmix(Text_Hash(symbol)); }

// A value in [0, 1) from 53 of the bits.
double Unit(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) / static_cast<double>(1ull << 53);
}

// About normal, mean 0 and deviation 1: the sum of three uniform values.
double Bell(std::uint64_t bits) {
  constexpr std::uint64_t mask = (1ull << 21) - 1;
  const double sum = static_cast<double>((bits & mask) + (bits >> 21 & mask) + (bits >> 42 & mask));
  return (sum / static_cast<double>(1ull << 21) - 1.5) * 2;
}

// A value in [-1, 1] fixed by the seed, the octave and the step.
double Lattice(std::uint64_t seed, int octave, std::int64_t step) {
  const std::uint64_t bits =
      Splitmix(seed ^ Splitmix(static_cast<std::uint64_t>(octave) * 0x1000193ull ^
                               static_cast<std::uint64_t>(step)));
  return Unit(bits) * 2 - 1.0;
}

double Log_Offset(std::uint64_t seed, std::int64_t seconds) {
  const std::int64_t milliseconds = seconds * 1000;
  double sum = 0;
  for (int octave = 0; octave < Octave_Count; ++octave) {
    const std::int64_t period_ms = std::int64_t{1000} << octave;
    const std::int64_t step = Floor_Div(milliseconds, period_ms);
    const double t =
        static_cast<double>(milliseconds - step * period_ms) / static_cast<double>(period_ms);
    const double smooth = t * t * (3 - 2 * t);
    const double value =
        Lattice(seed, octave, step) * (1 - smooth) + Lattice(seed, octave, step + 1) * smooth;
    sum += value * Step_Amplitude * std::sqrt(static_cast<double>(std::int64_t{1} << octave));
  }
  return sum;
}

std::int64_t Rounded(double value) { return static_cast<std::int64_t>(std::llround(value)); }

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

std::uint64_t Child_Bits(std::uint64_t key, int child, int use) {
  return Splitmix(key ^ (static_cast<std::uint64_t>(child) * 8 + static_cast<std::uint64_t>(use)) *
                            0xD1B54A32D192ED03ull);
}

// Shares the volume beyond Minute_Ticks_Low a minute among the n active
// children by weight, times each child's activity when there is one, rounded
// cumulatively, so the children's volumes add up to the parent's.
void Share_Volume(const Bar& parent, std::uint64_t key, const std::int64_t* minutes,
                  const std::int64_t* activity, const int* active, int n,
                  std::int64_t parent_minutes, Bar* children) {
  std::int64_t weights[Children_Limit];
  std::int64_t total_weight = 0;
  for (int j = 0; j < n; ++j) {
    weights[j] = (Weight_Low + static_cast<std::int64_t>(Child_Bits(key, j, 0) % Weight_Span)) *
                 minutes[active[j]] * (activity == nullptr ? 1 : activity[active[j]]);
    total_weight += weights[j];
  }
  const std::int64_t extra = parent.volume - parent_minutes * Minute_Ticks_Low;
  std::int64_t weight_so_far = 0, extra_so_far = 0;
  for (int j = 0; j < n; ++j) {
    weight_so_far += weights[j];
    const std::int64_t extra_to_here = extra * weight_so_far / total_weight;
    children[active[j]].volume =
        minutes[active[j]] * Minute_Ticks_Low + extra_to_here - extra_so_far;
    extra_so_far = extra_to_here;
  }
}

// Gives the n active children their prices: opens and closes on a bridge
// from the parent's open to its close, kept inside the parent's range; the
// child that would reach highest gets the parent's high and the one that
// would reach lowest its low.
void Bridge_Prices(const Bar& parent, std::uint64_t key, const int* active, int n, Bar* children) {
  const double range = static_cast<double>(parent.high - parent.low);
  const double step = range / (2.5 * std::sqrt(static_cast<double>(n)));
  double walk[Children_Limit + 1];
  walk[0] = 0;
  for (int j = 1; j <= n; ++j) walk[j] = walk[j - 1] + Bell(Child_Bits(key, j, 1));
  std::int64_t bounds[Children_Limit + 1];
  bounds[0] = parent.open;
  bounds[n] = parent.close;
  for (int j = 1; j < n; ++j) {
    const double share = static_cast<double>(j) / n;
    const double point = static_cast<double>(parent.open) +
                         static_cast<double>(parent.close - parent.open) * share +
                         step * (walk[j] - share * walk[n]);
    bounds[j] = std::clamp(Rounded(point), parent.low, parent.high);
  }
  int highest = 0, lowest = 0;
  double top = 0, bottom = 0;
  for (int j = 0; j < n; ++j) {
    Bar& child = children[active[j]];
    child.open = bounds[j];
    child.close = bounds[j + 1];
    const double up = static_cast<double>(std::max(child.open, child.close)) +
                      step * 0.6 * std::abs(Bell(Child_Bits(key, j, 2)));
    const double down = static_cast<double>(std::min(child.open, child.close)) -
                        step * 0.6 * std::abs(Bell(Child_Bits(key, j, 3)));
    child.high = std::min(parent.high, Rounded(up));
    child.low = std::max(parent.low, Rounded(down));
    if (j == 0 || up > top) top = up, highest = j;
    if (j == 0 || down < bottom) bottom = down, lowest = j;
  }
  children[active[highest]].high = parent.high;
  children[active[lowest]].low = parent.low;
}

}  // namespace

Path Path_Of(const std::string& symbol) {
  const Symbol_Traits traits = Traits_Of(symbol);
  return {Symbol_Seed(symbol), traits.base_price * std::pow(10.0, traits.digits)};
}

// The slow function runs on the trading clock, which stops while the market
// is closed, so a weekend moves the price no more than a minute of trading
// would; each week's prices are then moved by an offset of its own, which
// leaves a small gap over the weekend.
std::int64_t Slow_Points(const Path& path, std::int64_t at) {
  const std::int64_t breaks = Breaks_Before(at);
  const double gap =
      breaks == 0
          ? 0
          : Weekend_Gap * Bell(Splitmix(path.seed ^ Splitmix(static_cast<std::uint64_t>(breaks))));
  return std::max<std::int64_t>(
      1, Rounded(path.base_points * std::exp(Log_Offset(path.seed, Trading_Clock(at)) + gap)));
}

std::uint64_t Split_Key(const Path& path, std::int64_t time, int level) {
  return Splitmix(path.seed ^ Splitmix(static_cast<std::uint64_t>(time) * 4 +
                                       static_cast<std::uint64_t>(level)));
}

Bar Day_Bar(const Path& path, std::int64_t day) {
  Bar bar{day * Seconds_Per_Day, 0, 0, 0, 0, 0};
  std::int64_t open = 0, close = 0;
  Trading_Session(day, &open, &close);
  if (close <= open) return bar;
  const std::uint64_t key = Split_Key(path, bar.time, 0);
  bar.open = Slow_Points(path, open);
  bar.close = Slow_Points(path, close - Minute);
  const double hours = static_cast<double>(close - open) / Hour;
  const double reach = static_cast<double>(bar.open) * Hourly_Excursion * std::sqrt(hours);
  bar.high =
      std::max(bar.open, bar.close) + Rounded(reach * (0.15 + 0.75 * Unit(Child_Bits(key, 0, 1))));
  bar.low =
      std::max<std::int64_t>(1, std::min(bar.open, bar.close) -
                                    Rounded(reach * (0.15 + 0.75 * Unit(Child_Bits(key, 0, 2)))));
  const std::int64_t minutes = (close - open) / Minute;
  const std::int64_t extra_x16 =
      Extra_Ticks_Low_x16 + static_cast<std::int64_t>(Child_Bits(key, 0, 3) % Extra_Ticks_Span_x16);
  bar.volume = minutes * Minute_Ticks_Low + minutes * extra_x16 / 16;
  return bar;
}

void Split_Bar(const Bar& parent, std::uint64_t key, const std::int64_t* minutes,
               const std::int64_t* activity, int count, Bar* children) {
  int active[Children_Limit];
  int n = 0;
  std::int64_t parent_minutes = 0;
  for (int i = 0; i < count; ++i) {
    children[i].open = children[i].high = children[i].low = children[i].close = parent.close;
    children[i].volume = 0;
    if (minutes[i] == 0) continue;
    active[n++] = i;
    parent_minutes += minutes[i];
  }
  if (n == 0) return;
  Share_Volume(parent, key, minutes, activity, active, n, parent_minutes, children);
  Bridge_Prices(parent, key, active, n, children);
}

int Minute_Ticks(const Path& path, const Bar& minute, Tick* ticks) {
  if (minute.volume < Minute_Ticks_Low) return 0;  // it did not trade
  const int count = static_cast<int>(minute.volume);
  const std::uint64_t key = Split_Key(path, minute.time, 3);
  for (int j = 0; j < count; ++j) {
    const std::int64_t slot = j * Minute_Ms / count;
    const std::int64_t room = (j + 1) * Minute_Ms / count - slot;
    ticks[j].time_ms =
        minute.time * 1000 + slot +
        static_cast<std::int64_t>(Child_Bits(key, j, 0) % static_cast<std::uint64_t>(room));
  }
  const int inner = count - 2;
  const int at_high =
      1 + static_cast<int>(Child_Bits(key, 0, 1) % static_cast<std::uint64_t>(inner));
  const int at_low =
      1 + (at_high - 1 + 1 +
           static_cast<int>(Child_Bits(key, 0, 2) % static_cast<std::uint64_t>(inner - 1))) %
              inner;
  const int marks[4] = {0, std::min(at_high, at_low), std::max(at_high, at_low), count - 1};
  std::int64_t prices[4] = {minute.open, 0, 0, minute.close};
  prices[1] = marks[1] == at_high ? minute.high : minute.low;
  prices[2] = marks[2] == at_high ? minute.high : minute.low;
  const double wobble = static_cast<double>(minute.high - minute.low) / 4;
  for (int m = 0; m < 3; ++m) {
    ticks[marks[m]].bid = prices[m];
    for (int j = marks[m] + 1; j < marks[m + 1]; ++j) {
      const double share = static_cast<double>(j - marks[m]) / (marks[m + 1] - marks[m]);
      const double point = static_cast<double>(prices[m]) +
                           static_cast<double>(prices[m + 1] - prices[m]) * share +
                           wobble * (Unit(Child_Bits(key, j, 3)) * 2 - 1);
      ticks[j].bid = std::clamp(Rounded(point), minute.low, minute.high);
    }
  }
  ticks[count - 1].bid = minute.close;
  return count;
}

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

std::int64_t Spread_Points(const Symbol_Traits& traits) {
  return Rounded(traits.spread * std::pow(10.0, traits.digits));
}

std::int64_t Bar_Start(int timeframe, std::int64_t at) {
  if (timeframe == Weekly_Timeframe)
    return Floor_Div(at - First_Monday, Seconds_Per_Week) * Seconds_Per_Week + First_Monday;
  if (timeframe == Monthly_Timeframe) {
    const Civil_Date date = Civil_From_Days(Floor_Div(at, Seconds_Per_Day));
    return Days_From_Civil(date.year, date.month, 1) * Seconds_Per_Day;
  }
  const std::int64_t length = std::int64_t{timeframe} * Minute;
  return Floor_Div(at, length) * length;
}

std::int64_t Next_Bar_Start(int timeframe, std::int64_t start) {
  // No month is longer than 31 days, so 32 days on from its first lies in the next.
  if (timeframe == Monthly_Timeframe) return Bar_Start(timeframe, start + 32 * Seconds_Per_Day);
  return start + std::int64_t{timeframe} * Minute;
}
