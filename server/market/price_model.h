// What the walker (path_walker.cpp) and the CSV (price_csv.cpp) take from the
// model of price_path.cpp: a symbol's path, its day bars, the split of a bar
// into its children and of a minute into its ticks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "server/market/price_path.h"

constexpr std::int64_t Minute = 60;
constexpr std::int64_t Hour = 3600;
constexpr std::int64_t Minute_Ms = Minute * 1000;
constexpr int Hours_Per_Day = 24;
constexpr int Minutes_Per_Hour = 60;
// The most children a bar is split into: an hour's minutes (a day has fewer
// hours). A walk over the children has one point more, its end.
constexpr int Children_Limit = Minutes_Per_Hour;
static_assert(Hours_Per_Day <= Children_Limit);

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
constexpr std::int64_t Hour_Activity[Hours_Per_Day] = {
    10, 10, 10, 10, 10, 10, 10, 16, 20, 20, 20, 20, 32, 32, 32, 32, 20, 20, 20, 20, 20, 10, 10, 10};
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
    (Extra_Ticks_Low_x16 + static_cast<std::int64_t>(Extra_Ticks_Span_x16)) * Activity_Peak() *
        Hours_Per_Day * Weight_High * Weight_High /
        (16 * Activity_Sum() * Weight_Low * Weight_Low) +
    3;

// What the path of one symbol is made from.
struct Path {
  std::uint64_t seed;
  double base_points;
};

Path Path_Of(const std::string& symbol);

// The price of the slow function at a moment, in points.
std::int64_t Slow_Points(const Path& path, std::int64_t at);

// The bits behind the split of the bar of the given level (0 the day, 1 its
// hours, 2 an hour's minutes, 3 a minute's ticks) that starts at time.
std::uint64_t Split_Key(const Path& path, std::int64_t time, int level);

// The bar of the UTC day day: its open and close on the slow function, its
// reach and its volume.
Bar Day_Bar(const Path& path, std::int64_t day);

// Splits parent into count children (at most Children_Limit), each of which
// trades for minutes[i] minutes (none for 0), at activity[i] when given, and
// starts at its time, already set. A child that does not trade stands at the
// parent's close with no volume.
void Split_Bar(const Bar& parent, std::uint64_t key, const std::int64_t* minutes,
               const std::int64_t* activity, int count, Bar* children);

// The ticks of a minute bar that traded, in time order, at most
// Minute_Tick_Limit: as many as its volume, in distinct milliseconds, the
// first at its open, the last at its close, one at its high and one at its
// low, the others between. 0 for a minute that did not trade.
int Minute_Ticks(const Path& path, const Bar& minute, Tick* ticks);
