// The chart of bars both programs draw: the bars it reads from the server's
// CSV and the candles, scale, time axis and notes it draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "program_text/chart.h"
#include "program_text/chart_axis.h"

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Bar times from first, before end, minutes apart, as the fx calendar trades:
// intraday bars skip Friday 22:00 to Sunday 22:00, daily and weekly bars fall
// on weekdays only.
std::vector<std::string> Fx_Times(const char* first, const char* end, int minutes) {
  constexpr std::int64_t Day = 86400;
  std::int64_t at = 0, stop = 0;
  EXPECT_TRUE(Parse_Bar_Time(first, &at) && Parse_Bar_Time(end, &stop)) << first << end;
  std::vector<std::string> times;
  for (; at < stop; at += minutes * std::int64_t{60}) {
    const std::time_t seconds = at;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const int hour_of_week = utc.tm_wday * 24 + utc.tm_hour;
    const bool closed = minutes < Day / 60 ? hour_of_week >= 5 * 24 + 22 || hour_of_week < 22
                                           : utc.tm_wday == 0 || utc.tm_wday == 6;
    if (closed) continue;
    char text[32];
    std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &utc);
    times.push_back(text);
  }
  return times;
}

// Monthly bars, on each month's first day, of the years first to last.
std::vector<std::string> Monthly_Times(int first, int last) {
  std::vector<std::string> times;
  for (int year = first; year <= last; ++year) {
    for (int month = 1; month <= 12; ++month) {
      char text[32];
      std::snprintf(text, sizeof text, "%04d.%02d.01 00:00:00", year, month);
      times.push_back(text);
    }
  }
  return times;
}

std::string Words(const Time_Label& label) {
  return label.text + (label.context.empty() ? "" : " " + label.context);
}

std::vector<Chart_Bar> Bars_At(const std::vector<std::string>& times) {
  std::vector<Chart_Bar> bars;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double open = 1.1 + 0.001 * static_cast<double>(i % 7);
    bars.push_back({times[i], open, open + 0.002, open - 0.001, open + 0.001});
  }
  return bars;
}

TEST(Chart, DrawsOneCandleForEachBarOfTheServersCsv) {
  const std::string csv =
      "time,open,high,low,close,volume\n"
      "2026.11.30 00:00:00,1.10000,1.10500,1.09800,1.10200,10\n"
      "2026.11.30 01:00:00,1.10200,1.10300,1.09000,1.09100,12\n"
      "2026.11.30 02:00:00,1.09100,1.09900,1.09100,1.09800,9\n";
  std::vector<Chart_Bar> bars;
  int decimals = 0;
  std::size_t skipped = 0;
  ASSERT_TRUE(Parse_Bars(csv, &bars, &decimals, &skipped));
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(decimals, 5);
  EXPECT_EQ(skipped, 0u);
  const std::string svg = Candlestick_Svg(bars, "EURUSD <H1> & more", decimals, skipped);
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("EURUSD &lt;H1&gt; &amp; more"), std::string::npos);
  EXPECT_EQ(Count(svg, "fill=\"#26a69a\""), 2u);  // rising bodies
  EXPECT_EQ(Count(svg, "fill=\"#ef5350\""), 1u);  // falling body

  for (const char* not_bars : {"symbol,time,bid,ask\nEURUSD,2026.12.01 10:00:00,1.1,1.2\n", " \n",
                               "", "time,open,high,low,close\nt,1,0.5,0.4,0.9\n"}) {
    EXPECT_FALSE(Parse_Bars(not_bars, &bars, &decimals, &skipped)) << not_bars;
  }
}

TEST(Chart, PriceLabelsFallOnRoundStepsAndTimeframesHaveTheirTradingNames) {
  struct Step_Case {
    double low, high;
    double step;
  };
  const Step_Case steps[] = {
      {2268.13, 2287.94, 5}, {2268.13, 2400, 20}, {1.0912, 1.1056, 0.002},  {0, 8, 1},
      {0, 8.01, 2},          {99.5, 100.5, 0.2},  {0.00001, 0.00002, 2e-6}, {5, 5, 1},
  };
  for (const Step_Case& c : steps) {
    EXPECT_DOUBLE_EQ(Price_Step(c.low, c.high, 8), c.step) << c.low << " " << c.high;
  }
  struct Name_Case {
    int minutes;
    const char* name;
  };
  const Name_Case names[] = {{1, "M1"},      {5, "M5"},   {15, "M15"},  {30, "M30"},
                             {60, "H1"},     {240, "H4"}, {1440, "D1"}, {10080, "W1"},
                             {43200, "MN1"}, {120, "H2"}, {90, "M90"},  {0, "M0"}};
  for (const Name_Case& c : names) EXPECT_EQ(Timeframe_Name(c.minutes), c.name);
}

TEST(Chart, TheScaleIsRoundTheLastCloseIsMarkedAndCutBarsAreNoted) {
  // Highs and lows from 2269.03 to 2287.04, as an hour of gold might go.
  std::string csv = "time,open,high,low,close\n";
  for (int i = 0; i < 2500; ++i) {
    const bool up = i % 2 == 0;
    csv += "t" + std::to_string(i) +
           (up ? ",2270.00,2287.04,2269.03,2280.50\n" : ",2280.50,2281.00,2275.25,2276.75\n");
  }
  std::vector<Chart_Bar> bars;
  int decimals = 0;
  std::size_t skipped = 0;
  ASSERT_TRUE(Parse_Bars(csv, &bars, &decimals, &skipped));
  ASSERT_EQ(bars.size(), 2500u);
  const std::string svg = Candlestick_Svg(bars, "XAUUSD H1", decimals, 3);
  for (const char* label : {">2270</text>", ">2275</text>", ">2285</text>"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  EXPECT_EQ(svg.find(">2269.03</text>"), std::string::npos);
  EXPECT_EQ(Count(svg, "fill=\"#ef5350\""), 1000u);  // the newest 2000 bars only
  EXPECT_NE(svg.find(">the newest 2000 of 2500 bars drawn; 3 rows without finite prices skipped<"),
            std::string::npos);
  EXPECT_EQ(Count(svg, "class=\"last-close\""), 1u);
  EXPECT_NE(svg.find(">2276.75</text>"), std::string::npos);
  // The scale stands right of the plot.
  EXPECT_NE(svg.find("<text x=\"886\" y="), std::string::npos);

  const std::vector<Chart_Bar> few(bars.end() - 3, bars.end());
  EXPECT_EQ(Candlestick_Svg(few, "XAUUSD H1", decimals, 0).find("#a05a00"), std::string::npos);

  EXPECT_TRUE(Holds_Header_Only("time,open,high,low,close,volume\r\n"));
  for (const char* other : {"", " \n", "time,open,high,low,close\nt,1,2,0.5,1.5\n",
                            "symbol,time,bid,ask\nEURUSD,t,1.1,1.2\n"}) {
    EXPECT_FALSE(Holds_Header_Only(other)) << other;
  }
}

TEST(Chart, RowsWithoutFinitePricesAreSkippedAndNoted) {
  const std::string header = "time,open,high,low,close\n";
  const std::string good = "t0,1.5,2.0,1.0,1.75\n";
  struct Case {
    std::string rows;
    std::size_t bars, skipped;
  };
  const Case cases[] = {
      {good + "t1,nan,2,1,1.5\n" + good, 2, 1},
      {"t1,1,inf,1,1\nt2,1,2,-inf,1\nt3,1,2,1,NAN\n" + good + "t4,1,1e999,1,1\n", 1, 4},
      {"t1,1,2,0.5,nan\nt2,-nan,1,1,1\n", 0, 2},
  };
  for (const Case& c : cases) {
    std::vector<Chart_Bar> bars;
    int decimals = 0;
    std::size_t skipped = 0;
    EXPECT_EQ(Parse_Bars(header + c.rows, &bars, &decimals, &skipped), c.bars != 0) << c.rows;
    EXPECT_EQ(bars.size(), c.bars) << c.rows;
    EXPECT_EQ(skipped, c.skipped) << c.rows;
    if (bars.empty()) continue;
    const std::string svg = Candlestick_Svg(bars, "EURUSD H1", decimals, skipped);
    EXPECT_EQ(svg.find("nan"), std::string::npos) << c.rows;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << c.rows;
    EXPECT_NE(svg.find(std::to_string(c.skipped) + " row"), std::string::npos) << c.rows;
  }
}

// The time axis labels round times by a step that suits the span, at the
// first bar at or after each, with text that fits the step and stays inside
// the plot, and marks where intraday bars jump over a closed market.
TEST(Chart, TimeLabelsFallOnRoundTimesByAStepThatSuitsTheSpan) {
  struct Case {
    const char* what;
    std::vector<std::string> times;
    Time_Unit unit;
    int count;
    std::string first, last;  // the first and last labels, with the day or year below
    std::size_t gap;          // the bar after the one gap, or 0 for none
  };
  // Wednesday to Wednesday on H1: the 70 bars to Friday 21:00, then Sunday 22:00.
  const Case cases[] = {
      {"M1 over two hours", Fx_Times("2026.12.01 20:13:00", "2026.12.01 22:13:00", 1),
       Time_Unit::Minute, 15, "20:15 Dec 1", "22:00", 0},
      {"H1 over a week", Fx_Times("2026.11.25 00:00:00", "2026.12.02 01:00:00", 60),
       Time_Unit::Hour, 12, "00:00 Nov 25", "00:00 Dec 2", 70},
      {"D1 over three months", Fx_Times("2026.09.01 00:00:00", "2026.12.01 00:00:00", 1440),
       Time_Unit::Month, 1, "Sep 2026", "Nov", 0},
      {"W1 over two years", Fx_Times("2025.01.06 00:00:00", "2027.01.01 00:00:00", 10080),
       Time_Unit::Month, 3, "Jan 2025", "Oct", 0},
      {"MN1 over eleven years", Monthly_Times(2016, 2026), Time_Unit::Year, 1, "2016", "2026", 0},
  };
  constexpr double Left = 60, Right = 880;
  for (const Case& c : cases) {
    std::vector<std::int64_t> times(c.times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
      ASSERT_TRUE(Parse_Bar_Time(c.times[i], &times[i])) << c.times[i];
    }
    Time_Axis axis;
    ASSERT_TRUE(Lay_Time_Axis(times, Left, Right, &axis)) << c.what;
    EXPECT_EQ(axis.step.unit, c.unit) << c.what;
    EXPECT_EQ(axis.step.count, c.count) << c.what;
    EXPECT_EQ(axis.gaps, c.gap == 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{c.gap})
        << c.what;
    ASSERT_GE(axis.labels.size(), 3u) << c.what;
    EXPECT_LE(axis.labels.size(), 11u) << c.what;
    EXPECT_EQ(Words(axis.labels.front()), c.first) << c.what;
    EXPECT_EQ(Words(axis.labels.back()), c.last) << c.what;
    const bool intraday = c.unit == Time_Unit::Minute || c.unit == Time_Unit::Hour;
    const std::int64_t round = c.unit == Time_Unit::Minute ? 60 * c.count
                               : c.unit == Time_Unit::Hour ? 3600 * c.count
                                                           : 86400;
    double kept_right = Left;
    for (const Time_Label& label : axis.labels) {
      EXPECT_EQ(label.time % round, 0) << c.what << " " << label.text;
      EXPECT_GE(times[label.bar], label.time) << c.what << " " << label.text;
      if (label.bar > 0) {
        EXPECT_LT(times[label.bar - 1], label.time) << c.what;
      }
      EXPECT_EQ(label.text.find(':') != std::string::npos, intraday) << c.what << label.text;
      EXPECT_GE(label.text_x - label.width / 2, kept_right) << c.what << " " << label.text;
      kept_right = label.text_x + label.width / 2;
      EXPECT_LE(kept_right, Right) << c.what << " " << label.text;
    }
  }

  for (const char* wrong : {"2026.02.29 00:00:00", "2026.11.30 24:00:00", "2026.11.30",
                            "2026.11.30T10:00:00", "t0", "2026.13.01 00:00"}) {
    std::int64_t seconds = 0;
    EXPECT_FALSE(Parse_Bar_Time(wrong, &seconds)) << wrong;
  }
  std::int64_t seconds = 0;
  ASSERT_TRUE(Parse_Bar_Time("2024.02.29 12:30", &seconds));
  EXPECT_EQ(seconds, 1709209800);
  Time_Axis axis;
  EXPECT_FALSE(Lay_Time_Axis({seconds, seconds}, Left, Right, &axis));
}

// Where the step's round times fall on neighbouring bars, the labels kept
// stand at least their 8 px apart, and no further than one bar's slot more.
TEST(Chart, TimeLabelsCrowdedOnNeighbouringBarsKeepTheirGap) {
  // M1 bars from 00:10, then hourly from 01:00 to 11:00, then M1 again to
  // 11:39: a step of an hour has its 12 candidates, 11 of them on
  // neighbouring bars 8.5 px apart.
  constexpr std::int64_t Minute = 60, Hour = 3600;
  std::vector<std::int64_t> times;
  for (std::int64_t at = 10 * Minute; at < Hour; at += Minute) times.push_back(at);
  for (std::int64_t at = Hour; at <= 11 * Hour; at += Hour) times.push_back(at);
  for (std::int64_t at = 11 * Hour + Minute; at < 11 * Hour + 40 * Minute; at += Minute) {
    times.push_back(at);
  }
  ASSERT_EQ(times.size(), 100u);
  constexpr double Left = 0, Right = 850, Gap = 8;
  const double slot = (Right - Left) / static_cast<double>(times.size());
  Time_Axis axis;
  ASSERT_TRUE(Lay_Time_Axis(times, Left, Right, &axis));
  EXPECT_EQ(axis.step.unit, Time_Unit::Hour);
  EXPECT_EQ(axis.step.count, 1);
  ASSERT_GE(axis.labels.size(), 3u);
  double nearest = Right;
  for (std::size_t i = 1; i < axis.labels.size(); ++i) {
    const Time_Label& before = axis.labels[i - 1];
    const Time_Label& label = axis.labels[i];
    const double gap = (label.text_x - label.width / 2) - (before.text_x + before.width / 2);
    EXPECT_GE(gap, Gap) << before.text << " " << label.text;
    nearest = std::min(nearest, gap);
  }
  EXPECT_LT(nearest, Gap + slot);
}

// The chart draws the axis: a grid line at each label, a mark at the weekend
// and UTC said once; without times that read it draws none.
TEST(Chart, TheChartShowsTheAxisItsWeekendAndItsTimeZone) {
  const std::vector<Chart_Bar> hourly =
      Bars_At(Fx_Times("2026.11.25 00:00:00", "2026.12.02 01:00:00", 60));
  const std::string svg = Candlestick_Svg(hourly, "EURUSD H1", 5, 0);
  EXPECT_EQ(Count(svg, "UTC"), 1u);
  EXPECT_EQ(Count(svg, "class=\"time-gap\""), 1u);
  EXPECT_NE(svg.find("no bars between 2026.11.27 21:00 and 2026.11.29 22:00"), std::string::npos);
  EXPECT_EQ(Count(svg, "<text class=\"time\""), 11u);
  EXPECT_EQ(Count(svg, "stroke=\"#e4e4e4\""), 11u + Count(svg, "dy=\"4\" fill=\"#555\""));

  const std::string daily = Candlestick_Svg(
      Bars_At(Fx_Times("2026.09.01 00:00:00", "2026.12.01 00:00:00", 1440)), "EURUSD D1", 5, 0);
  EXPECT_EQ(daily.find("00:00"), std::string::npos);
  EXPECT_EQ(Count(daily, "time-gap"), 0u);
  EXPECT_EQ(Count(daily, "UTC"), 1u);

  std::vector<Chart_Bar> untimed = hourly;
  untimed[3].time = "t3";
  EXPECT_EQ(Candlestick_Svg(untimed, "EURUSD H1", 5, 0).find("UTC"), std::string::npos);
}

}  // namespace
