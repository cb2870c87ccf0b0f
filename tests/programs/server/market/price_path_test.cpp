// The synthetic market's one price path, checked on random questions: every
// timeframe is the aggregate of the minutes it covers, a minute the aggregate
// of its ticks, and the quote, the range and the stream sit on the same path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/server_interface.h"
#include "program_text/csv_lines.h"
#include "server/market/civil_time.h"
#include "server/market/price_path.h"
#include "server/market/trading_hours.h"
#include "server/protocol/subscription_line.h"
#include "server/sources/kind_answers.h"
#include "server/sources/stream_lines.h"

namespace {

constexpr std::int64_t Day = 86400;
// Friday's close and Sunday's open under the fx calendar.
constexpr std::int64_t Fx_Break_Second = std::int64_t{22} * 3600;
constexpr int Case_Count = 1000;
constexpr std::uint64_t Seed = 20261201;

// One symbol of each look: five-digit pair, yen pair, gold, silver, coin, share.
const char* const Symbols[] = {"EURUSD", "USDJPY", "XAUUSD", "XAGUSD", "BTCUSD", "ACME.X"};
const int Timeframes[] = {1, 5, 15, 30, 60, 240, 1440, 10080, 43200, 7, 90};

struct Row {
  std::int64_t time;
  std::string text;  // the whole row
  std::int64_t open, high, low, close, volume;
};

// A price's points: its text without the decimal point.
std::int64_t Points(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c != '.') digits += c;
  }
  return std::stoll(digits);
}

// The rows of a bar or tick CSV after its header; a tick row has its bid as
// each price and a volume of 1.
std::vector<Row> Rows(const std::string& csv) {
  std::vector<Row> rows;
  std::size_t at = csv.find('\n') + 1;
  while (at < csv.size()) {
    const std::size_t end = csv.find('\n', at);
    Row row;
    row.text = csv.substr(at, end - at);
    const std::vector<std::string> fields = Csv_Fields(row.text);
    EXPECT_TRUE(Parse_Time(fields[0], &row.time)) << row.text;
    row.open = Points(fields[1]);
    if (fields.size() == 3) {
      row.high = row.low = row.close = row.open;
      row.volume = 1;
    } else {
      row.high = Points(fields[2]);
      row.low = Points(fields[3]);
      row.close = Points(fields[4]);
      row.volume = std::stoll(fields[5]);
    }
    rows.push_back(row);
    at = end + 1;
  }
  return rows;
}

// The parts grouped under the row with the latest time at or before each.
std::vector<Row> Aggregates(const std::vector<Row>& rows, const std::vector<Row>& parts) {
  std::vector<Row> totals;
  totals.reserve(rows.size());
  for (const Row& row : rows) totals.push_back({row.time, "", 0, 0, 0, 0, 0});
  for (const Row& part : parts) {
    auto after =
        std::upper_bound(totals.begin(), totals.end(), part.time,
                         [](std::int64_t time, const Row& row) { return time < row.time; });
    if (after == totals.begin()) continue;
    Row& total = *(after - 1);
    if (total.volume == 0) {
      total.open = part.open;
      total.high = part.high;
      total.low = part.low;
    }
    total.high = std::max(total.high, part.high);
    total.low = std::min(total.low, part.low);
    total.close = part.close;
    total.volume += part.volume;
  }
  return totals;
}

std::string Row_Text(const Symbol_Traits& traits, const Row& row) {
  return Format_Time(row.time) + "," + Points_Text(traits, row.open) + "," +
         Points_Text(traits, row.high) + "," + Points_Text(traits, row.low) + "," +
         Points_Text(traits, row.close) + "," + std::to_string(row.volume);
}

// Each row equals the aggregate of the parts that fall in it, which must
// cover parts from every row.
void Expect_Aggregates(const Symbol_Traits& traits, const std::vector<Row>& rows,
                       const std::vector<Row>& parts, const std::string& what) {
  const std::vector<Row> totals = Aggregates(rows, parts);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].text, Row_Text(traits, totals[i])) << what;
  }
}

int Weekday(std::int64_t seconds) {
  const std::int64_t day = (seconds >= 0 ? seconds : seconds - Day + 1) / Day;
  return static_cast<int>(((day + 4) % 7 + 7) % 7);  // 0 Sunday
}

// Whether the fx market is closed for the whole of [from, to).
bool In_Fx_Break(std::int64_t from, std::int64_t to) {
  for (std::int64_t at = from; at < to; at += 60) {
    const int weekday = Weekday(at);
    const std::int64_t second = (at % Day + Day) % Day;
    const bool closed = (weekday == 5 && second >= Fx_Break_Second) || weekday == 6 ||
                        (weekday == 0 && second < Fx_Break_Second);
    if (!closed) return false;
  }
  return true;
}

const char* Path_Of_Kind(char kind) {
  for (const Server_Path& server_path : Server_Paths) {
    if (server_path.kind == kind) return server_path.path;
  }
  return Default_Server_Path;
}

std::string Bid_Of_Quote(const std::string& symbol, std::int64_t at) {
  const Answer answer =
      Make_Answer(Path_Of_Kind('A'), {{"symbol", symbol}, {"usertime", Format_Time(at)}}, nullptr);
  return Csv_Fields(answer.body.substr(answer.body.find('\n') + 1))[2];
}

class Market : public ::testing::Test {
 protected:
  void TearDown() override { Set_Trading_Calendar(Trading_Calendar::Fx); }
};

TEST_F(Market, EveryAnswerLiesOnTheOnePath) {
  std::mt19937_64 random(Seed);
  std::int64_t year_start = 0;
  ASSERT_TRUE(Parse_Time("2026.01.01 00:00:00", &year_start));
  const auto pick = [&random](std::int64_t count) {
    return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(count));
  };
  for (int case_number = 0; case_number < Case_Count; ++case_number) {
    const bool fx = pick(2) == 0;
    Set_Trading_Calendar(fx ? Trading_Calendar::Fx : Trading_Calendar::Around_Clock);
    const std::string symbol = Symbols[pick(std::size(Symbols))];
    const int timeframe = Timeframes[pick(std::size(Timeframes))];
    const Symbol_Traits traits = Traits_Of(symbol);
    const std::int64_t at = year_start + pick(365 * Day);
    const std::string what =
        "case " + std::to_string(case_number) + " of seed " + std::to_string(Seed) + ": " + symbol +
        " M" + std::to_string(timeframe) + (fx ? " fx" : " 24x7") + " at " + Format_Time(at);
    SCOPED_TRACE(what);

    // A few bars on the timeframe's own boundaries, against the bars they are
    // made of: minutes under a day, days for longer bars, ticks for minutes.
    // Minutes are checked against at most 9 minutes of ticks, which stay
    // under Tick_Limit even while London and New York overlap.
    const int bar_count =
        1 + static_cast<int>(pick(timeframe >= 1440 ? 3
                                  : timeframe == 1  ? 9
                                                    : std::max(1, 1440 / timeframe)));
    const std::int64_t from = Bar_Start(timeframe, at);
    std::int64_t to = from;
    for (int i = 0; i < bar_count; ++i) to = Next_Bar_Start(timeframe, to);
    const std::vector<Row> bars = Rows(Bars_Csv(symbol, timeframe, from, to));
    const std::string parts_csv = timeframe == 1      ? Ticks_Csv(symbol, from, to)
                                  : timeframe >= 1440 ? Bars_Csv(symbol, 1440, from, to)
                                                      : Bars_Csv(symbol, 1, from, to);
    const std::vector<Row> parts = Rows(parts_csv);
    Expect_Aggregates(traits, bars, parts, what);
    // Several ticks may share a second; their milliseconds are checked with
    // the stream's schedule.
    if (timeframe == 1) {
      for (std::size_t i = 1; i < parts.size(); ++i) ASSERT_LE(parts[i - 1].time, parts[i].time);
    }
    // A day against its minutes.
    if (timeframe >= 1440 && !bars.empty()) {
      const Row& day = bars[static_cast<std::size_t>(pick(static_cast<std::int64_t>(bars.size())))];
      const std::vector<Row> minutes = Rows(Bars_Csv(symbol, 1, day.time, day.time + Day));
      Expect_Aggregates(traits, Rows(Bars_Csv(symbol, 1440, day.time, day.time + Day)), minutes,
                        what);
    }

    for (const Row& bar : bars) {
      const std::int64_t second = (bar.time % Day + Day) % Day;
      const bool on_boundary = timeframe < 1440     ? bar.time % (std::int64_t{timeframe} * 60) == 0
                               : timeframe == 10080 ? second == 0 && Weekday(bar.time) == 1
                               : timeframe == 43200 ? second == 0 && bar.text.substr(8, 2) == "01"
                                                    : second == 0;
      ASSERT_TRUE(on_boundary) << bar.text;
      if (fx) {
        ASSERT_FALSE(In_Fx_Break(bar.time, Next_Bar_Start(timeframe, bar.time))) << bar.text;
      }
      // The stream's bar at the bar's last second is the bar.
      const Subscription subscription{symbol, timeframe, "K"};
      const std::string line =
          Stream_Line(subscription, Next_Bar_Start(timeframe, bar.time) * 1000 - 1);
      ASSERT_EQ(line, "K," + bar.text.substr(0, 19) + "," + symbol + "," +
                          std::to_string(timeframe) +
                          bar.text.substr(19, bar.text.rfind(',') - 19));
    }
    if (fx && timeframe == 1) {
      for (const Row& tick : parts)
        ASSERT_FALSE(In_Fx_Break(tick.time, tick.time + 1)) << tick.text;
    }

    // Overlapping questions agree on the bars they share.
    const std::int64_t span = to - from;
    const std::int64_t other_from = from + pick(span) - span / 2;
    const std::vector<Row> others =
        Rows(Bars_Csv(symbol, timeframe, other_from, other_from + span + pick(span)));
    std::map<std::int64_t, std::string> by_time;
    for (const Row& bar : bars) by_time[bar.time] = bar.text;
    for (const Row& other : others) {
      const auto found = by_time.find(other.time);
      ASSERT_TRUE(found == by_time.end() || found->second == other.text) << other.text;
    }

    // The quote and the streamed tick at a moment are the last tick by its
    // end, the streamed one with its own time in milliseconds.
    const std::int64_t moment = from + pick(std::min<std::int64_t>(span, 3 * Day));
    std::vector<Row> ticks = Rows(Ticks_Csv(symbol, moment - 120, moment + 1));
    if (ticks.empty()) ticks = Rows(Ticks_Csv(symbol, moment - 3 * Day, moment + 1));
    ASSERT_FALSE(ticks.empty());
    const Row& last = ticks.back();
    ASSERT_EQ(Bid_Of_Quote(symbol, moment), Csv_Fields(last.text)[1]);
    // So is the close of the range statistics up to it.
    const Answer range = Make_Answer(
        Path_Of_Kind('R'), {{"symbol", symbol}, {"usertime", Format_Time(moment)}, {"days", "1"}},
        nullptr);
    ASSERT_EQ(Csv_Fields(range.body.substr(range.body.find('\n') + 1))[6],
              Csv_Fields(last.text)[1]);
    const std::string line = Stream_Line({symbol, 0, "K"}, moment * 1000 + 999);
    ASSERT_EQ(line.substr(0, 21) + line.substr(25),
              "K," + last.text.substr(0, 19) + "," + symbol + "," + last.text.substr(20));
    if (HasFailure()) break;
  }
}

// A week under each calendar: the fx one trades 120 of its 168 hours, from
// Sunday 22:00 to Friday 22:00, and the gap is seen in the quote, which keeps
// the last price before the break all weekend.
TEST_F(Market, TheFxCalendarClosesForTheWeekend) {
  std::int64_t monday = 0, friday_close = 0, saturday = 0;
  ASSERT_TRUE(Parse_Time("2026.11.23 00:00:00", &monday));
  ASSERT_TRUE(Parse_Time("2026.11.27 22:00:00", &friday_close));
  ASSERT_TRUE(Parse_Time("2026.11.28 12:00:00", &saturday));
  const struct {
    Trading_Calendar calendar;
    std::size_t hours;
    std::size_t days;
  } cases[] = {{Trading_Calendar::Fx, 120, 6}, {Trading_Calendar::Around_Clock, 168, 7}};
  for (const auto& c : cases) {
    Set_Trading_Calendar(c.calendar);
    EXPECT_EQ(Rows(Bars_Csv("EURUSD", 60, monday, monday + 7 * Day)).size(), c.hours);
    EXPECT_EQ(Rows(Bars_Csv("EURUSD", 1440, monday, monday + 7 * Day)).size(), c.days);
    const std::vector<Row> before = Rows(Ticks_Csv("EURUSD", friday_close - 60, friday_close));
    ASSERT_FALSE(before.empty());
    const bool closed = c.calendar == Trading_Calendar::Fx;
    EXPECT_EQ(Bid_Of_Quote("EURUSD", saturday) == Csv_Fields(before.back().text)[1], closed);
    EXPECT_EQ(Ticks_Csv("EURUSD", friday_close, saturday) == "time,bid,ask\n", closed);
  }
}

}  // namespace
