// When the stream sends a synthetic subscription's lines: at the price path's
// ticks, the same ticks the tick history answers, busier while London and New
// York overlap, never over the fx weekend, and no closer than the gap asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "program_text/csv_lines.h"
#include "server/market/civil_time.h"
#include "server/market/price_path.h"
#include "server/market/trading_hours.h"
#include "server/sources/stream_lines.h"

namespace {

// A tick line read back: its time in milliseconds and the history row it
// stands for, "time,bid,ask" with the time in whole seconds.
struct Streamed {
  std::int64_t time_ms;
  std::string row;
};

Streamed Read_Line(const std::string& line) {
  const std::vector<std::string> fields = Csv_Fields(line);
  std::int64_t seconds = 0;
  EXPECT_TRUE(Parse_Time(fields[1].substr(0, 19), &seconds)) << line;
  return {seconds * 1000 + std::stoll(fields[1].substr(20)),
          fields[1].substr(0, 19) + "," + fields[3] + "," + fields[4]};
}

// The lines the ticker sends for subscription from from_ms, when it is made,
// to to_ms: the first at once, then each as it falls due, unless it repeats
// the one before.
std::vector<std::string> Stream_Lines(const Subscription& subscription, std::int64_t from_ms,
                                      std::int64_t to_ms, std::int64_t gap_ms) {
  std::vector<std::string> lines{Stream_Line(subscription, from_ms)};
  std::int64_t now = from_ms;
  while (Next_Line_Due(subscription, now, gap_ms, &now) && now < to_ms) {
    std::string line = Stream_Line(subscription, now);
    if (line != lines.back()) lines.push_back(std::move(line));
  }
  return lines;
}

// The history's rows after its header.
std::vector<std::string> History_Rows(const std::string& symbol, std::int64_t from,
                                      std::int64_t to) {
  const std::string csv = Ticks_Csv(symbol, from, to);
  std::vector<std::string> rows;
  std::size_t at = 0;
  std::string row;
  while (Next_Csv_Line(csv, &at, &row)) rows.push_back(row);
  rows.erase(rows.begin());
  return rows;
}

std::int64_t Time_Of(const char* text) {
  std::int64_t seconds = 0;
  EXPECT_TRUE(Parse_Time(text, &seconds)) << text;
  return seconds;
}

class StreamSchedule : public ::testing::Test {
 protected:
  void TearDown() override { Set_Trading_Calendar(Trading_Calendar::Fx); }
};

// With no gap every tick is a line, so the lines after the first are the
// history's rows for their interval; with one, a subset of them in order,
// never closer than the gap. Times only ever increase, to the millisecond.
TEST_F(StreamSchedule, LinesAreTheHistorysTicks) {
  const struct {
    const char* symbol;
    const char* from;
    std::int64_t seconds;
    std::int64_t gap_ms;
  } cases[] = {{"EURUSD", "2026.12.01 13:30:10", 120, 0},
               {"XAUUSD", "2026.12.01 22:59:50", 120, 0},
               {"USDJPY", "2026.12.04 21:58:30", 120, 0},
               {"EURUSD", "2026.12.02 13:00:00", 120, 250},
               {"BTCUSD", "2026.12.03 07:00:00", 120, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " from " + c.from + " gap " + std::to_string(c.gap_ms));
    const std::int64_t from = Time_Of(c.from), to = from + c.seconds;
    const std::vector<std::string> lines =
        Stream_Lines({c.symbol, 0, "K"}, from * 1000, to * 1000, c.gap_ms);
    const std::vector<std::string> rows = History_Rows(c.symbol, from, to);
    ASSERT_GT(rows.size(), static_cast<std::size_t>(c.seconds) / 4);
    std::size_t row = 0;
    std::int64_t last_ms = INT64_MIN;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const Streamed streamed = Read_Line(lines[i]);
      ASSERT_GT(streamed.time_ms, last_ms) << lines[i];
      ASSERT_GE(streamed.time_ms, from * 1000) << lines[i];
      if (c.gap_ms == 0) {
        ASSERT_LT(i - 1, rows.size()) << lines[i];
        ASSERT_EQ(streamed.row, rows[i - 1]);
      } else {
        while (row < rows.size() && rows[row] != streamed.row) ++row;
        ASSERT_LT(row++, rows.size()) << lines[i] << " is no row of the history, in order";
      }
      last_ms = streamed.time_ms;
    }
    if (c.gap_ms == 0) {
      EXPECT_EQ(lines.size() - 1, rows.size());
    } else {
      EXPECT_LE(lines.size() - 1, static_cast<std::size_t>(c.seconds * 1000 / c.gap_ms));
      EXPECT_GT(lines.size() - 1, static_cast<std::size_t>(c.seconds * 1000 / c.gap_ms / 2));
    }
  }
}

// Over a week's days and a few symbols: more than twice the ticks in the
// London and New York overlap as late in the New York evening, and even then
// a tick within two seconds of the one before.
TEST_F(StreamSchedule, TicksAreBusiestAtTheOverlapAndNeverFarApart) {
  constexpr std::int64_t Quiet_Gap_Limit_Ms = 2000;
  constexpr std::int64_t Window = 600;
  for (const char* symbol : {"EURUSD", "XAUUSD", "ACME.X"}) {
    for (std::int64_t day = Time_Of("2026.11.30 00:00:00"); day < Time_Of("2026.12.05 00:00:00");
         day += Seconds_Per_Day) {
      SCOPED_TRACE(std::string(symbol) + " on " + Format_Time(day));
      const std::size_t overlap =
          History_Rows(symbol, day + 13 * 3600, day + 13 * 3600 + Window).size();
      const std::int64_t quiet_from = (day + 22 * 3600) * 1000;
      const std::vector<std::string> quiet =
          Stream_Lines({symbol, 0, "K"}, quiet_from, quiet_from + Window * 1000, 0);
      EXPECT_GT(overlap, 2 * (quiet.size() - 1));
      std::int64_t last_ms = quiet_from;
      for (std::size_t i = 1; i < quiet.size(); ++i) {
        const std::int64_t time_ms = Read_Line(quiet[i]).time_ms;
        EXPECT_LT(time_ms - last_ms, Quiet_Gap_Limit_Ms) << quiet[i];
        last_ms = time_ms;
      }
    }
  }
}

// Under fx a subscription made over the weekend gets the last tick before the
// break at once and its next line when Sunday opens; under 24x7 within
// seconds. A bar's line comes at its instrument's ticks as well.
TEST_F(StreamSchedule, NothingIsDueOverTheFxWeekend) {
  const std::int64_t friday_close = Time_Of("2026.12.04 22:00:00");
  const std::int64_t sunday_open = Time_Of("2026.12.06 22:00:00");
  const std::int64_t saturday_ms = Time_Of("2026.12.05 12:00:00") * 1000;
  const struct {
    Trading_Calendar calendar;
    int timeframe;
    std::int64_t due_from, due_to;  // seconds
  } cases[] = {
      {Trading_Calendar::Fx, 0, sunday_open, sunday_open + 5},
      {Trading_Calendar::Fx, 60, sunday_open, sunday_open + 5},
      {Trading_Calendar::Around_Clock, 0, saturday_ms / 1000, saturday_ms / 1000 + 5},
  };
  for (const auto& c : cases) {
    Set_Trading_Calendar(c.calendar);
    const Subscription subscription{"EURUSD", c.timeframe, "K"};
    std::int64_t due = 0;
    ASSERT_TRUE(Next_Line_Due(subscription, saturday_ms, 250, &due));
    EXPECT_GE(due, c.due_from * 1000);
    EXPECT_LT(due, c.due_to * 1000);
    if (c.calendar == Trading_Calendar::Fx && c.timeframe == 0) {
      const std::vector<std::string> before =
          History_Rows("EURUSD", friday_close - 60, friday_close);
      ASSERT_FALSE(before.empty());
      EXPECT_EQ(Read_Line(Stream_Line(subscription, saturday_ms)).row, before.back());
    }
  }
}

}  // namespace
