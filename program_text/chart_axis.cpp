#include "program_text/chart_axis.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr std::int64_t Minute = 60, Hour = 3600, Day = 86400;
constexpr std::int64_t Days_Per_Week = 7, Days_Per_Leap_Cycle = 146097, Years_Per_Leap_Cycle = 400;
constexpr std::int64_t Epoch_Year = 1970;
// 1970.01.01 was a Thursday, three days after a Monday.
constexpr std::int64_t Epoch_After_Monday = 3;
// The shortest month and year, for steps of months and years.
constexpr std::int64_t Shortest_Month = 28 * Day, Shortest_Year = 365 * Day;
// The longest, for which bars a step of months or years can label.
constexpr std::int64_t Longest_Month = 31 * Day, Longest_Year = 366 * Day;
// The plot's width each label needs, so that labels do not crowd.
constexpr double Label_Room = 70;
// A label's text at the chart's 12 px: the widest digit or letter, and the
// least space left between two labels.
constexpr double Char_Width = 7, Label_Gap = 8;

constexpr Time_Step Steps[] = {
    {Time_Unit::Minute, 1},  {Time_Unit::Minute, 2},  {Time_Unit::Minute, 5},
    {Time_Unit::Minute, 10}, {Time_Unit::Minute, 15}, {Time_Unit::Minute, 30},
    {Time_Unit::Hour, 1},    {Time_Unit::Hour, 2},    {Time_Unit::Hour, 3},
    {Time_Unit::Hour, 6},    {Time_Unit::Hour, 12},   {Time_Unit::Day, 1},
    {Time_Unit::Week, 1},    {Time_Unit::Month, 1},   {Time_Unit::Month, 2},
    {Time_Unit::Month, 3},   {Time_Unit::Month, 6},   {Time_Unit::Year, 1},
    {Time_Unit::Year, 2},    {Time_Unit::Year, 5},    {Time_Unit::Year, 10},
    {Time_Unit::Year, 20},   {Time_Unit::Year, 50},   {Time_Unit::Year, 100},
};

const char* const Month_Names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::int64_t Floor_Div(std::int64_t value, std::int64_t by) {
  return value / by - (value % by != 0 && (value < 0) != (by < 0) ? 1 : 0);
}

std::int64_t Floor_Mod(std::int64_t value, std::int64_t by) {
  return value - Floor_Div(value, by) * by;
}

bool Is_Leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The days from 1970.01.01 to January 1st of year.
std::int64_t Days_To_Year(std::int64_t year) {
  const auto leap_days_before = [](std::int64_t y) {
    return Floor_Div(y - 1, 4) - Floor_Div(y - 1, 100) + Floor_Div(y - 1, 400);
  };
  return 365 * (year - Epoch_Year) + leap_days_before(year) - leap_days_before(Epoch_Year);
}

int Days_In_Month(std::int64_t year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && Is_Leap(year) ? 29 : days[month - 1];
}

std::int64_t Days_To_Date(std::int64_t year, int month, int day) {
  std::int64_t days = Days_To_Year(year) + day - 1;
  for (int m = 1; m < month; ++m) days += Days_In_Month(year, m);
  return days;
}

struct Date {
  std::int64_t year;
  int month, day;
};

Date Date_Of(std::int64_t seconds) {
  const std::int64_t days = Floor_Div(seconds, Day);
  // A first guess from the mean year's length, then put right.
  Date date{Epoch_Year + Floor_Div(days * Years_Per_Leap_Cycle, Days_Per_Leap_Cycle), 1, 1};
  while (Days_To_Year(date.year) > days) --date.year;
  while (Days_To_Year(date.year + 1) <= days) ++date.year;
  std::int64_t left = days - Days_To_Year(date.year);
  while (left >= Days_In_Month(date.year, date.month))
    left -= Days_In_Month(date.year, date.month++);
  date.day = static_cast<int>(left) + 1;
  return date;
}

// The length of a step of fixed length, 0 for months and years.
std::int64_t Fixed_Length(Time_Step step) {
  switch (step.unit) {
    case Time_Unit::Minute:
      return step.count * Minute;
    case Time_Unit::Hour:
      return step.count * Hour;
    case Time_Unit::Day:
      return step.count * Day;
    case Time_Unit::Week:
      return step.count * Days_Per_Week * Day;
    default:
      return 0;
  }
}

// The latest round time of step at or before seconds.
std::int64_t Round_Down(std::int64_t seconds, Time_Step step) {
  if (step.unit == Time_Unit::Week) {
    const std::int64_t days = Floor_Div(seconds, Day);
    return (days - Floor_Mod(days + Epoch_After_Monday, Days_Per_Week)) * Day;
  }
  const std::int64_t length = Fixed_Length(step);
  if (length != 0) return Floor_Div(seconds, length) * length;
  const Date date = Date_Of(seconds);
  if (step.unit == Time_Unit::Year) {
    return Days_To_Year(Floor_Div(date.year, step.count) * step.count) * Day;
  }
  const std::int64_t months = Floor_Div(date.year * 12 + date.month - 1, step.count) * step.count;
  return Days_To_Date(Floor_Div(months, 12), static_cast<int>(Floor_Mod(months, 12)) + 1, 1) * Day;
}

// Whether labels of step can name the bars of a timeframe: its fixed length a
// whole number of timeframes, or its months and years at least one bar each.
bool Suits_Timeframe(Time_Step step, std::int64_t timeframe) {
  const std::int64_t length = Fixed_Length(step);
  if (length != 0) return length % timeframe == 0;
  return timeframe <= step.count * (step.unit == Time_Unit::Year ? Longest_Year : Longest_Month);
}

struct Candidate {
  std::size_t bar;
  std::int64_t time;
};

// The first bar of each step's interval that holds one, when that bar is
// within half a step of the round time: further on (after a closed market) a
// label would name a time the bar is far from.
std::vector<Candidate> Candidates(const std::vector<std::int64_t>& times, Time_Step step) {
  std::int64_t shortest = Fixed_Length(step);
  if (shortest == 0) {
    shortest = step.count * (step.unit == Time_Unit::Year ? Shortest_Year : Shortest_Month);
  }
  std::vector<Candidate> found;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const std::int64_t round = Round_Down(times[i], step);
    if (i > 0 && Round_Down(times[i - 1], step) == round) continue;
    if (times[i] - round < shortest / 2) found.push_back({i, round});
  }
  return found;
}

std::string Two_Digits(std::int64_t value) {
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// The label's text for its step, and the day or year below it when that
// differs from the previous label's (or the label is the first).
void Word_Label(Time_Step step, const Time_Label* previous, Time_Label* label) {
  const Date date = Date_Of(label->time);
  const std::string day = std::string(Month_Names[date.month - 1]) + " " + std::to_string(date.day);
  const bool intraday = step.unit == Time_Unit::Minute || step.unit == Time_Unit::Hour;
  const Date before = previous != nullptr ? Date_Of(previous->time) : Date{};
  const bool new_day = previous == nullptr || before.year != date.year ||
                       before.month != date.month || before.day != date.day;
  const bool new_year = previous == nullptr || before.year != date.year;
  if (intraday) {
    const std::int64_t of_day = Floor_Mod(label->time, Day);
    label->text = Two_Digits(of_day / Hour) + ":" + Two_Digits(of_day % Hour / Minute);
    label->context = new_day ? day : "";
  } else if (step.unit == Time_Unit::Year) {
    label->text = std::to_string(date.year);
  } else {
    label->text = step.unit == Time_Unit::Month ? Month_Names[date.month - 1] : day;
    label->context = new_year ? std::to_string(date.year) : "";
  }
  label->width =
      static_cast<double>(std::max(label->text.size(), label->context.size())) * Char_Width;
}

// Words and places each candidate in turn, its text moved inside the plot; a
// label whose text would touch the one kept before it is dropped.
std::vector<Time_Label> Place_Labels(const std::vector<Candidate>& candidates, Time_Step step,
                                     std::size_t bars, double left, double right) {
  const double slot = (right - left) / static_cast<double>(bars);
  std::vector<Time_Label> labels;
  for (const Candidate& candidate : candidates) {
    Time_Label label;
    label.bar = candidate.bar;
    label.time = candidate.time;
    Word_Label(step, labels.empty() ? nullptr : &labels.back(), &label);
    label.x = left + slot * (static_cast<double>(candidate.bar) + 0.5);
    label.text_x = std::clamp(label.x, left + label.width / 2, right - label.width / 2);
    if (!labels.empty() && label.text_x - label.width / 2 <
                               labels.back().text_x + labels.back().width / 2 + Label_Gap) {
      continue;
    }
    labels.push_back(label);
  }
  return labels;
}

}  // namespace

bool Parse_Bar_Time(const std::string& text, std::int64_t* seconds) {
  constexpr std::size_t Minute_Length = 16, Second_Length = 19;
  if (text.size() != Minute_Length && text.size() != Second_Length) return false;
  const char* const shape = "dddd.dd.dd dd:dd:dd";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
  }
  const auto field = [&text](std::size_t at, std::size_t length) {
    return std::stoi(text.substr(at, length));
  };
  const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
  const int hour = field(11, 2), minute = field(14, 2);
  const int second = text.size() == Second_Length ? field(17, 2) : 0;
  if (month < 1 || month > 12 || day < 1 || day > Days_In_Month(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  *seconds = Days_To_Date(year, month, day) * Day + hour * Hour + minute * Minute + second;
  return true;
}

bool Lay_Time_Axis(const std::vector<std::int64_t>& times, double left, double right,
                   Time_Axis* axis) {
  *axis = Time_Axis{};
  if (times.empty()) return false;
  // The bars' timeframe: the shortest distance between two of them.
  std::int64_t timeframe = 0;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const std::int64_t distance = times[i] - times[i - 1];
    if (distance <= 0) return false;
    timeframe = timeframe == 0 ? distance : std::min(timeframe, distance);
  }
  if (timeframe == 0) timeframe = Minute;  // one bar: any step names it
  const std::size_t most = static_cast<std::size_t>(std::max(1.0, (right - left) / Label_Room));
  std::vector<Candidate> candidates;
  for (const Time_Step step : Steps) {
    if (!Suits_Timeframe(step, timeframe)) continue;
    axis->step = step;
    candidates = Candidates(times, step);
    if (candidates.size() <= most) break;
  }
  axis->labels = Place_Labels(candidates, axis->step, times.size(), left, right);
  // Days, weeks and months skip the weekend by their calendar, not by a jump.
  if (timeframe < Day) {
    for (std::size_t i = 1; i < times.size(); ++i) {
      if (times[i] - times[i - 1] > timeframe) axis->gaps.push_back(i);
    }
  }
  return true;
}
