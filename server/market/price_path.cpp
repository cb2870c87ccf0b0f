#include "server/market/price_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "server/market/civil_time.h"
#include "server/market/hashing.h"
#include "server/market/trading_hours.h"

namespace {

// The path is made top down. A day's bar comes from a slow function of time:
// it opens where that function stands when the session opens and closes
// where it stands just before the session ends, so a day closes near where
// the next opens and the weekend leaves a gap. A day is then split into its
// hours, an hour into its minutes and a minute into its ticks, each split a
// pure function of the symbol and the parent bar, so any range finds the same
// children.
constexpr std::int64_t Minute = 60;
constexpr std::int64_t Hour = 3600;
constexpr std::int64_t Minute_Ms = Minute * 1000;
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
// Every minute that trades has at least 4 ticks, in distinct milliseconds,
// so its open, high, low and close each have a tick of their own. A day gives
// its minutes 224 to 352 ticks each beyond the 4 on average (counted in
// sixteenths); its hours share them by the hour's activity and a weight, and
// an hour's minutes by a weight, the weights differing by at most 9 to 7.
// That is a few ticks a second at the quietest hours, near ten at the busiest.
constexpr std::int64_t Minute_Ticks_Low = 4;
constexpr std::int64_t Extra_Ticks_Low_x16 = 3584;
constexpr std::uint64_t Extra_Ticks_Span_x16 = 2048;
constexpr std::int64_t Weight_Low = 1792;
constexpr std::uint64_t Weight_Span = 512;
// The activity of each UTC hour: low in the New York evening and Asian hours,
// higher once London opens, highest while London and New York overlap.
constexpr std::int64_t Hour_Activity[24] = {10, 10, 10, 10, 10, 10, 10, 16, 20, 20, 20, 20,
                                            32, 32, 32, 32, 20, 20, 20, 20, 20, 10, 10, 10};
constexpr std::int64_t Activity_Sum() {
  std::int64_t sum = 0;
  for (std::int64_t activity : Hour_Activity) sum += activity;
  return sum;
}
constexpr std::int64_t Activity_Peak() {
  std::int64_t peak = 0;
  for (std::int64_t activity : Hour_Activity) peak = std::max(peak, activity);
  return peak;
}
// The most ticks a minute gets: the most a day gives beyond the 4, times the
// busiest hour's share of a whole day's activity (an fx Friday or Sunday
// trades part of a day, leaving out only quiet hours, so its busiest share is
// smaller) and each weight's most over its least, plus one for each rounding.
constexpr std::int64_t Weight_High = Weight_Low + static_cast<std::int64_t>(Weight_Span);
constexpr std::int64_t Minute_Tick_Limit =
    Minute_Ticks_Low +
    (Extra_Ticks_Low_x16 + static_cast<std::int64_t>(Extra_Ticks_Span_x16)) * Activity_Peak() * 24 *
        Weight_High * Weight_High / (16 * Activity_Sum() * Weight_Low * Weight_Low) +
    3;
// The quote looks back at most this many days for the last trading minute,
// and the stream as far ahead for the next tick.
constexpr int Look_Back_Days = 10;
constexpr int Look_Ahead_Days = Look_Back_Days;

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

// What the path of one symbol is made from.
struct Path {
  std::uint64_t seed;
  double base_points;
};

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

// The bits behind the split of the bar of the given level that starts at time.
std::uint64_t Split_Key(const Path& path, std::int64_t time, int level) {
  return Splitmix(path.seed ^ Splitmix(static_cast<std::uint64_t>(time) * 4 +
                                       static_cast<std::uint64_t>(level)));
}

std::uint64_t Child_Bits(std::uint64_t key, int child, int use) {
  return Splitmix(key ^ (static_cast<std::uint64_t>(child) * 8 + static_cast<std::uint64_t>(use)) *
                            0xD1B54A32D192ED03ull);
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

// Shares the volume beyond Minute_Ticks_Low a minute among the n active
// children by weight, times each child's activity when there is one, rounded
// cumulatively, so the children's volumes add up to the parent's.
void Share_Volume(const Bar& parent, std::uint64_t key, const std::int64_t* minutes,
                  const std::int64_t* activity, const int* active, int n,
                  std::int64_t parent_minutes, Bar* children) {
  std::int64_t weights[60];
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
  double walk[61];
  walk[0] = 0;
  for (int j = 1; j <= n; ++j) walk[j] = walk[j - 1] + Bell(Child_Bits(key, j, 1));
  std::int64_t bounds[61];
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

// Splits parent into count children, each of which trades for minutes[i]
// minutes (none for 0), at activity[i] when given, and starts at its time,
// already set. A child that does not trade stands at the parent's close with
// no volume.
void Split_Bar(const Bar& parent, std::uint64_t key, const std::int64_t* minutes,
               const std::int64_t* activity, int count, Bar* children) {
  int active[60];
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

// The ticks of a minute bar that traded, in time order: as many as its
// volume, in distinct milliseconds, the first at its open, the last at its close,
// one at its high and one at its low, the others between.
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

// Walks a symbol's path, keeping the split of the day and of the hour it was
// last asked about, so neighbouring questions share their work.
struct Walker {
  Path path{};
  std::int64_t day = INT64_MIN;
  std::int64_t session_open = 0, session_close = 0;
  Bar day_bar{};
  bool hours_made = false;
  Bar hours[24]{};
  std::int64_t hour = INT64_MIN;
  Bar minutes[60]{};
};

Walker Walker_Of(const std::string& symbol) {
  Walker walker;
  walker.path = Path_Of(symbol);
  return walker;
}

std::int64_t Trading_Minutes(const Walker& walker, std::int64_t from, std::int64_t to) {
  const std::int64_t open = std::max(from, walker.session_open);
  const std::int64_t close = std::min(to, walker.session_close);
  return close > open ? (close - open) / Minute : 0;
}

const Bar& Walk_Day(Walker& walker, std::int64_t day) {
  if (walker.day != day) {
    walker.day = day;
    walker.day_bar = Day_Bar(walker.path, day);
    Trading_Session(day, &walker.session_open, &walker.session_close);
    walker.hours_made = false;
  }
  return walker.day_bar;
}

const Bar& Walk_Hour(Walker& walker, std::int64_t hour_start) {
  const std::int64_t day = Floor_Div(hour_start, Seconds_Per_Day);
  const Bar& day_bar = Walk_Day(walker, day);
  if (!walker.hours_made) {
    std::int64_t minutes[24];
    for (int h = 0; h < 24; ++h) {
      walker.hours[h].time = day * Seconds_Per_Day + h * Hour;
      minutes[h] = Trading_Minutes(walker, walker.hours[h].time, walker.hours[h].time + Hour);
    }
    Split_Bar(day_bar, Split_Key(walker.path, day_bar.time, 1), minutes, Hour_Activity, 24,
              walker.hours);
    walker.hours_made = true;
  }
  return walker.hours[(hour_start - day * Seconds_Per_Day) / Hour];
}

const Bar& Walk_Minute(Walker& walker, std::int64_t minute_start) {
  const std::int64_t hour_start = Floor_Div(minute_start, Hour) * Hour;
  if (walker.hour != hour_start) {
    const Bar hour = Walk_Hour(walker, hour_start);
    std::int64_t minutes[60];
    for (int m = 0; m < 60; ++m) {
      walker.minutes[m].time = hour_start + m * Minute;
      minutes[m] = Trading_Minutes(walker, walker.minutes[m].time, walker.minutes[m].time + Minute);
    }
    Split_Bar(hour, Split_Key(walker.path, hour_start, 2), minutes, nullptr, 60, walker.minutes);
    walker.hour = hour_start;
  }
  return walker.minutes[(minute_start - hour_start) / Minute];
}

void Add_To(Bar* total, const Bar& part) {
  if (part.volume == 0) return;
  if (total->volume == 0) {
    const std::int64_t time = total->time;
    *total = part;
    total->time = time;
    return;
  }
  total->high = std::max(total->high, part.high);
  total->low = std::min(total->low, part.low);
  total->close = part.close;
  total->volume += part.volume;
}

// Adds the ticks of the minute that starts at minute_start and fall in
// [from_ms, to_ms).
void Add_Ticks(Walker& walker, std::int64_t minute_start, std::int64_t from_ms, std::int64_t to_ms,
               Bar* total) {
  const Bar& minute = Walk_Minute(walker, minute_start);
  if (minute.volume == 0) return;
  Tick ticks[Minute_Tick_Limit];
  const int count = Minute_Ticks(walker.path, minute, ticks);
  for (int j = 0; j < count; ++j) {
    if (ticks[j].time_ms < from_ms || ticks[j].time_ms >= to_ms) continue;
    Add_To(total, {minute_start, ticks[j].bid, ticks[j].bid, ticks[j].bid, ticks[j].bid, 1});
  }
}

// Adds [from, to), both on whole minutes, in the largest whole parts.
void Add_Minutes(Walker& walker, std::int64_t from, std::int64_t to, Bar* total) {
  std::int64_t at = from;
  while (at < to) {
    if (at % Seconds_Per_Day == 0 && at + Seconds_Per_Day <= to) {
      Add_To(total, Walk_Day(walker, Floor_Div(at, Seconds_Per_Day)));
      at += Seconds_Per_Day;
    } else if (at % Hour == 0 && at + Hour <= to) {
      Add_To(total, Walk_Hour(walker, at));
      at += Hour;
    } else {
      Add_To(total, Walk_Minute(walker, at));
      at += Minute;
    }
  }
}

// Adds [from_ms, to_ms): its whole minutes in the largest whole parts, the
// minutes it cuts tick by tick.
void Add_Range(Walker& walker, std::int64_t from_ms, std::int64_t to_ms, Bar* total) {
  const std::int64_t first_whole = Floor_Div(from_ms + Minute_Ms - 1, Minute_Ms) * Minute;
  const std::int64_t last_whole = Floor_Div(to_ms, Minute_Ms) * Minute;
  if (first_whole > last_whole) {
    Add_Ticks(walker, last_whole, from_ms, to_ms, total);
    return;
  }
  if (from_ms < first_whole * 1000) Add_Ticks(walker, first_whole - Minute, from_ms, to_ms, total);
  Add_Minutes(walker, first_whole, last_whole, total);
  if (to_ms > last_whole * 1000) Add_Ticks(walker, last_whole, from_ms, to_ms, total);
}

// The start of the last trading minute that ends by before, which is on a
// whole minute; false when none is near.
bool Last_Trading_Minute(std::int64_t before, std::int64_t* minute) {
  const std::int64_t last_day = Floor_Div(before - 1, Seconds_Per_Day);
  for (std::int64_t day = last_day; day > last_day - Look_Back_Days; --day) {
    std::int64_t open = 0, close = 0;
    Trading_Session(day, &open, &close);
    const std::int64_t end = std::min(close, before);
    if (end > open) {
      *minute = end - Minute;
      return true;
    }
  }
  return false;
}

// The last tick at or before at_ms.
Tick Walk_Last_Tick(Walker& walker, std::int64_t at_ms) {
  const std::int64_t minute_start = Floor_Div(at_ms, Minute_Ms) * Minute;
  Tick ticks[Minute_Tick_Limit];
  const Bar& minute = Walk_Minute(walker, minute_start);
  if (minute.volume != 0) {
    const int count = Minute_Ticks(walker.path, minute, ticks);
    for (int j = count - 1; j >= 0; --j) {
      if (ticks[j].time_ms <= at_ms) return ticks[j];
    }
  }
  std::int64_t before = 0;
  if (!Last_Trading_Minute(minute_start, &before)) {
    return {at_ms, Slow_Points(walker.path, Floor_Div(at_ms, 1000))};
  }
  const int count = Minute_Ticks(walker.path, Walk_Minute(walker, before), ticks);
  return ticks[count - 1];
}

// The first tick after after_ms, within Look_Ahead_Days; false when none.
bool Walk_Next_Tick(Walker& walker, std::int64_t after_ms, Tick* next) {
  std::int64_t minute = Floor_Div(after_ms, Minute_Ms) * Minute;
  const std::int64_t end = minute + Look_Ahead_Days * Seconds_Per_Day;
  Tick ticks[Minute_Tick_Limit];
  while (minute < end) {
    const std::int64_t day = Floor_Div(minute, Seconds_Per_Day);
    std::int64_t open = 0, close = 0;
    Trading_Session(day, &open, &close);
    minute = std::max(minute, open);
    if (minute >= close) {
      minute = (day + 1) * Seconds_Per_Day;
      continue;
    }
    const int count = Minute_Ticks(walker.path, Walk_Minute(walker, minute), ticks);
    for (int j = 0; j < count; ++j) {
      if (ticks[j].time_ms > after_ms) {
        *next = ticks[j];
        return true;
      }
    }
    minute += Minute;
  }
  return false;
}

// Writes rows' times, the date part made once a day.
struct Time_Writer {
  std::int64_t day = INT64_MIN;
  char date[32];
  int date_length = 0;
};

char* Put_Two(char* out, std::int64_t value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// Each writer below puts its text at out and returns where it ends; a row of
// a time, five numbers and their separators fits in Row_Text_Limit.
constexpr std::size_t Row_Text_Limit = 160;

char* Put_Time(Time_Writer* writer, std::int64_t seconds, char* out) {
  const std::int64_t day = Floor_Div(seconds, Seconds_Per_Day);
  if (day != writer->day) {
    const Civil_Date date = Civil_From_Days(day);
    writer->day = day;
    writer->date_length = std::snprintf(writer->date, sizeof writer->date, "%04lld.%02u.%02u ",
                                        static_cast<long long>(date.year), date.month, date.day);
  }
  std::memcpy(out, writer->date, static_cast<std::size_t>(writer->date_length));
  out += writer->date_length;
  const std::int64_t rest = seconds - day * Seconds_Per_Day;
  out = Put_Two(out, rest / Hour);
  *out++ = ':';
  out = Put_Two(out, rest / Minute % 60);
  *out++ = ':';
  return Put_Two(out, rest % 60);
}

char* Put_Number(char* out, std::uint64_t value, int least_digits) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || count < least_digits);
  while (count > 0) *out++ = digits[--count];
  return out;
}

char* Put_Points(char* out, std::int64_t points, int digits, std::uint64_t scale) {
  if (points < 0) *out++ = '-';
  const std::uint64_t size =
      points < 0 ? 0 - static_cast<std::uint64_t>(points) : static_cast<std::uint64_t>(points);
  out = Put_Number(out, size / scale, 1);
  if (digits == 0) return out;
  *out++ = '.';
  return Put_Number(out, size % scale, digits);
}

std::uint64_t Scale_Of(int digits) {
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  return scale;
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

std::int64_t Spread_Points(const Symbol_Traits& traits) {
  return Rounded(traits.spread * std::pow(10.0, traits.digits));
}

Tick Last_Tick(const std::string& symbol, std::int64_t at) {
  Walker walker = Walker_Of(symbol);
  return Walk_Last_Tick(walker, at * 1000 + 999);
}

Tick Last_Tick_Ms(const std::string& symbol, std::int64_t at_ms) {
  Walker walker = Walker_Of(symbol);
  return Walk_Last_Tick(walker, at_ms);
}

bool Next_Tick(const std::string& symbol, std::int64_t after_ms, Tick* next) {
  Walker walker = Walker_Of(symbol);
  return Walk_Next_Tick(walker, after_ms, next);
}

bool Path_Range(const std::string& symbol, std::int64_t from, std::int64_t to, Bar* bar) {
  Walker walker = Walker_Of(symbol);
  *bar = Bar{from, 0, 0, 0, 0, 0};
  if (to > from) Add_Range(walker, from * 1000, to * 1000, bar);
  return bar->volume != 0;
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

Bar Forming_Bar(const std::string& symbol, int timeframe, std::int64_t at_ms) {
  Walker walker = Walker_Of(symbol);
  Bar bar{Bar_Start(timeframe, Floor_Div(at_ms, 1000)), 0, 0, 0, 0, 0};
  Add_Range(walker, bar.time * 1000, at_ms + 1, &bar);
  if (bar.volume != 0) return bar;
  const Tick last = Walk_Last_Tick(walker, at_ms);
  bar = Bar{Bar_Start(timeframe, Floor_Div(last.time_ms, 1000)), 0, 0, 0, 0, 0};
  Add_Range(walker, bar.time * 1000, last.time_ms + 1, &bar);
  return bar;
}

std::string Price_Text(const Symbol_Traits& traits, double price) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", traits.digits, price);
  return text;
}

std::string Points_Text(const Symbol_Traits& traits, std::int64_t points) {
  char text[Row_Text_Limit];
  return std::string(text, Put_Points(text, points, traits.digits, Scale_Of(traits.digits)));
}

std::string Bars_Csv(const std::string& symbol, int timeframe, std::int64_t from, std::int64_t to) {
  std::string csv = "time,open,high,low,close,volume\n";
  if (timeframe <= 0 || to <= from) return csv;
  // The starts of the newest Bar_Limit bars that trade, found from the end
  // back, so older bars are never looked at.
  std::vector<std::int64_t> starts;
  for (std::int64_t start = Bar_Start(timeframe, to - 1);
       start >= from && starts.size() < Bar_Limit; start = Bar_Start(timeframe, start - 1)) {
    if (Trading_Seconds(start, Next_Bar_Start(timeframe, start)) > 0) starts.push_back(start);
  }
  const int digits = Traits_Of(symbol).digits;
  const std::uint64_t scale = Scale_Of(digits);
  Walker walker = Walker_Of(symbol);
  Time_Writer times;
  csv.reserve(csv.size() + starts.size() * 64);
  for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
    Bar bar{*start, 0, 0, 0, 0, 0};
    Add_Minutes(walker, *start, Next_Bar_Start(timeframe, *start), &bar);
    if (bar.volume == 0) continue;
    char row[Row_Text_Limit];
    char* end = Put_Time(&times, bar.time, row);
    for (std::int64_t price : {bar.open, bar.high, bar.low, bar.close}) {
      *end++ = ',';
      end = Put_Points(end, price, digits, scale);
    }
    *end++ = ',';
    end = Put_Number(end, static_cast<std::uint64_t>(bar.volume), 1);
    *end++ = '\n';
    csv.append(row, end);
  }
  return csv;
}

std::string Ticks_Csv(const std::string& symbol, std::int64_t from, std::int64_t to) {
  const Symbol_Traits traits = Traits_Of(symbol);
  const std::int64_t spread = Spread_Points(traits);
  const std::uint64_t scale = Scale_Of(traits.digits);
  Walker walker = Walker_Of(symbol);
  // The newest Tick_Limit ticks, gathered from the end back a minute at a time.
  std::vector<Tick> newest;
  std::int64_t minute = Floor_Div(to - 1, Minute) * Minute + Minute;
  while (newest.size() < Tick_Limit && Last_Trading_Minute(minute, &minute) &&
         minute + Minute > from) {
    Tick ticks[Minute_Tick_Limit];
    const int count = Minute_Ticks(walker.path, Walk_Minute(walker, minute), ticks);
    for (int j = count - 1; j >= 0 && newest.size() < Tick_Limit; --j) {
      if (ticks[j].time_ms >= from * 1000 && ticks[j].time_ms < to * 1000) {
        newest.push_back(ticks[j]);
      }
    }
  }
  std::string csv = "time,bid,ask\n";
  csv.reserve(csv.size() + newest.size() * 48);
  Time_Writer times;
  for (auto tick = newest.rbegin(); tick != newest.rend(); ++tick) {
    char row[Row_Text_Limit];
    char* end = Put_Time(&times, Floor_Div(tick->time_ms, 1000), row);
    *end++ = ',';
    end = Put_Points(end, tick->bid, traits.digits, scale);
    *end++ = ',';
    end = Put_Points(end, tick->bid + spread, traits.digits, scale);
    *end++ = '\n';
    csv.append(row, end);
  }
  return csv;
}
