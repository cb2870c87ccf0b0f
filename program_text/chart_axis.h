// The chart's time axis: which round times it labels, at which bars, how the
// labels read, and where the bars jump over a closed market.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Time_Unit { Minute, Hour, Day, Week, Month, Year };

// A distance between labels: count units, counted from the unit's round
// times (midnight UTC, Mondays, January).
struct Time_Step {
  Time_Unit unit = Time_Unit::Minute;
  int count = 1;
};

struct Time_Label {
  std::size_t bar = 0;    // the first bar at or after the label's time
  std::int64_t time = 0;  // the round time, in seconds since 1970 UTC
  std::string text;       // "14:00", "Nov 30", "Nov" or "2026"
  std::string context;    // the day or year on a line below, where it changed
  double x = 0;           // the bar's x, where the label's grid line runs
  double text_x = 0;      // the text's centre, moved inside the plot if need be
  double width = 0;       // the text box's estimated width
};

struct Time_Axis {
  Time_Step step;
  std::vector<Time_Label> labels;
  // Each intraday bar that comes more than one timeframe after the bar before
  // it: the market was closed, or nothing traded, in between.
  std::vector<std::size_t> gaps;
};

// Reads "YYYY.MM.DD HH:MM:SS" or "YYYY.MM.DD HH:MM" as UTC seconds since 1970.
bool Parse_Bar_Time(const std::string& text, std::int64_t* seconds);

// Lays the axis of bars at times (rising), drawn one equal slot each across
// the plot from left to right: the shortest step whose labels fit the plot,
// no shorter than the bars' own timeframe, and every label's text inside
// [left, right]. False when times do not rise.
bool Lay_Time_Axis(const std::vector<std::int64_t>& times, double left, double right,
                   Time_Axis* axis);
