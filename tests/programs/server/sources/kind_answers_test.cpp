// What the server answers on each server path from its synthetic market, and
// the index page it answers on the root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/server_interface.h"
#include "program_text/csv_lines.h"
#include "server/market/civil_time.h"
#include "server/market/price_path.h"
#include "server/market/trading_hours.h"
#include "server/protocol/answer_text.h"
#include "server/sources/kind_answers.h"
#include "tests/programs/server/sources/bar_query.h"

namespace {

// Asks the server's answer function for each kind of data and checks the CSV text that comes back,
// with no socket in between. Queries are built as maps of decoded fields, and the answers are
// split into lines and fields to be compared with the calendar, with each other and with known
// rows. The prices are synthetic but repeatable, so the same question must give the same text and
// ranges that overlap must agree. The trading calendar is state shared by the process: answers
// depend on it, and tests that change it must put it back.
std::vector<std::string> Lines_Of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    // A last line without a line feed is kept, while a text that ends in one does not give an
    // extra empty line.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

TEST(SyntheticData, BarsAreConsistentDeterministicAndAgreeAcrossRanges) {
  const std::string path = Default_Server_Path;
  const Answer week = Make_Answer(
      path, Bar_Query("EURUSD", 60, "2026.11.23 00:00:00", "2026.11.30 00:00:00"), nullptr);
  ASSERT_EQ(week.status, 200);
  EXPECT_EQ(week.body,
            Make_Answer(path, Bar_Query("EURUSD", 60, "2026.11.23 00:00:00", "2026.11.30 00:00:00"),
                        nullptr)
                .body);
  const std::vector<std::string> lines = Lines_Of(week.body);
  // The fx calendar trades from Sunday 22:00 to Friday 22:00: five days' hours.
  ASSERT_EQ(lines.size(), 1u + 5 * 24);
  EXPECT_EQ(lines[0], "time,open,high,low,close,volume");
  EXPECT_EQ(Csv_Fields(lines[1])[0], "2026.11.23 00:00:00");
  // The end of the range is not included. Monday 00:00 to Friday 22:00 gives 118 hourly bars, and
  // Sunday 22:00 and 23:00 give two more, which makes the 120 expected above.
  EXPECT_EQ(Csv_Fields(lines.back())[0], "2026.11.29 23:00:00");
  double first_open = 0, last_close = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Csv_Fields(lines[i]);
    ASSERT_EQ(fields.size(), 6u) << lines[i];
    const double open = std::stod(fields[1]), high = std::stod(fields[2]),
                 low = std::stod(fields[3]), close = std::stod(fields[4]);
    EXPECT_GE(high, std::max(open, close)) << lines[i];
    EXPECT_LE(low, std::min(open, close)) << lines[i];
    EXPECT_GT(std::stoll(fields[5]), 0);
    if (i == 1) first_open = open;
    last_close = close;
  }
  // A week moves, but like a market, not like noise.
  EXPECT_NE(first_open, last_close);
  EXPECT_LT(std::abs(last_close / first_open - 1), 0.2);

  // The last day of the week is the same whichever range asked for it.
  const Answer day = Make_Answer(
      path, Bar_Query("EURUSD", 60, "2026.11.29 00:00:00", "2026.11.30 00:00:00"), nullptr);
  // The day's header is cut off first, so its rows must stand in the week's text unchanged and
  // next to each other. The day is a Sunday, so these are the bars of 22:00 and 23:00.
  EXPECT_NE(week.body.find(day.body.substr(day.body.find('\n') + 1)), std::string::npos);
  // Another symbol gets other prices.
  EXPECT_NE(Make_Answer(path, Bar_Query("GBPUSD", 60, "2026.11.29 00:00:00", "2026.11.30 00:00:00"),
                        nullptr)
                .body,
            day.body);
}

TEST(SyntheticData, LongRangesAreCutToTheNewestRows) {
  const Answer bars =
      Make_Answer(Default_Server_Path,
                  Bar_Query("EURUSD", 1, "2025.01.01 00:00:00", "2026.01.01 00:00:00"), nullptr);
  const std::vector<std::string> lines = Lines_Of(bars.body);
  ASSERT_EQ(lines.size(), 1 + Bar_Limit);
  // The last minute of the year is still there, so it is the oldest rows that were dropped.
  EXPECT_EQ(Csv_Fields(lines.back())[0], "2025.12.31 23:59:00");
  const std::string ticks = Ticks_Csv("EURUSD", 0, 1796000000);
  EXPECT_EQ(Lines_Of(ticks).size(), 1 + Tick_Limit);
}

TEST(SyntheticData, EveryServerPathAnswersAndOthersAreUnknown) {
  // One set of fields serves all the paths; each answer must cope with fields meant for another
  // kind.
  Query_Values values = Bar_Query("XAUUSD", 240, "2026.11.01 00:00:00", "2026.11.02 00:00:00");
  values["days"] = "3";
  values["account"] = "1001";
  values["company"] = "Demo Broker";
  for (const Server_Path& server_path : Server_Paths) {
    const Answer answer = Make_Answer(server_path.path, values, nullptr);
    EXPECT_EQ(answer.status, 200) << server_path.path << ": " << answer.body;
    // The header and at least one row of data.
    EXPECT_GE(Lines_Of(answer.body).size(), 2u) << server_path.path;
  }
  EXPECT_EQ(Make_Answer("/mt5/other.php", values, nullptr).status, 404);
  // The index page is answered on the root alone, not under a file name.
  EXPECT_EQ(Make_Answer("/index.html", values, nullptr).status, 404);
  // Unusable fields get a reason, not made-up data.
  values["timeframe"] = "0";
  EXPECT_EQ(Make_Answer(Default_Server_Path, values, nullptr).status, 400);
  values.erase("symbol");
  EXPECT_EQ(Make_Answer("/mt5/orvantaq.php", values, nullptr).status, 400);
}

// Whether at falls in the fx calendar's weekend break, Friday 22:00 to Sunday
// 22:00 UTC, worked out from the weekday here rather than asked of the calendar.
bool In_Fx_Break(std::int64_t at) {
  constexpr std::int64_t Break_Second = std::int64_t{22} * 3600;
  const std::int64_t day = Floor_Div(at, Seconds_Per_Day);
  const std::int64_t second = at - day * Seconds_Per_Day;
  const std::int64_t weekday = (day + 4) % 7;  // 0 for Sunday; the epoch was a Thursday
  // The break includes its first second and not its last bound: Friday 21:59:59 trades and Friday
  // 22:00:00 does not, while Sunday 22:00:00 trades again.
  return (weekday == 5 && second >= Break_Second) || weekday == 6 ||
         (weekday == 0 && second < Break_Second);
}

class Deals : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so the 24x7 calendar does not stay set for the tests that
  // expect the fx hours.
  void TearDown() override { Set_Trading_Calendar(Trading_Calendar::Fx); }
};

// Four weeks of deals: only while the market trades, two on each day that
// trades, each at the quote of its moment. Under 24x7 every day keeps its
// deals at 06:00 and 18:00.
TEST_F(Deals, AreMadeOnlyWhileTheMarketTradesAtThePathsPrice) {
  const std::string path = "/mt5/orvantalurm.php";
  // Twenty-eight days back from midnight on 21 December is 23 November, the day of the first deal
  // in both cases.
  const Query_Values query = {{"symbol", "EURUSD"},
                              {"account", "1001"},
                              {"days", "28"},
                              {"usertime", "2026.12.21 00:00:00"}};
  const struct {
    Trading_Calendar calendar;
    std::size_t days;  // of the 28 days; the fx calendar closes 4 Saturdays
    std::string first;
  } cases[] = {
      {Trading_Calendar::Fx, 24, "2026.11.23 06:00:00,4853004,EURUSD,sell,0.50,1.02565"},
      {Trading_Calendar::Around_Clock, 28, "2026.11.23 06:00:00,4853004,EURUSD,sell,0.50,0.94333"},
  };
  for (const auto& c : cases) {
    // The query does not carry the calendar, so it is set before anything is asked. It changes
    // prices as well as hours: the first deal has the same time and ticket in both cases but
    // another price.
    Set_Trading_Calendar(c.calendar);
    const bool fx = c.calendar == Trading_Calendar::Fx;
    SCOPED_TRACE(fx ? "fx" : "24x7");
    const Answer answer = Make_Answer(path, query, nullptr);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, Make_Answer(path, query, nullptr).body);
    const std::vector<std::string> lines = Lines_Of(answer.body);
    // One header and two deals a day: 49 lines for fx, where Sundays count because they trade from
    // 22:00, and 57 for 24x7.
    ASSERT_EQ(lines.size(), 1 + 2 * c.days);
    EXPECT_EQ(lines[0], "time,ticket,symbol,type,volume,price");
    EXPECT_EQ(lines[1], c.first);
    std::map<std::int64_t, int> per_day;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> fields = Csv_Fields(lines[i]);
      ASSERT_EQ(fields.size(), 6u) << lines[i];
      std::int64_t at = 0;
      ASSERT_TRUE(Parse_Time(fields[0], &at)) << lines[i];
      // The date and the space after it take 11 characters; the rest is the time of day.
      const std::string clock = fields[0].substr(11);
      if (fx) {
        EXPECT_FALSE(In_Fx_Break(at)) << lines[i];
      } else {
        EXPECT_TRUE(clock == "06:00:00" || clock == "18:00:00") << lines[i];
      }
      // Asked while the case's calendar is still set, since the other one would give another price
      // for the same moment.
      const Answer quote = Make_Answer("/mt5/orvantaq.php",
                                       {{"symbol", "EURUSD"}, {"usertime", fields[0]}}, nullptr);
      // Row 1 is the quote and its field 2 the bid, which a deal of either type is compared with.
      EXPECT_EQ(fields[5], Csv_Fields(Lines_Of(quote.body)[1])[2]) << lines[i];
      ++per_day[Floor_Div(at, Seconds_Per_Day)];
    }
    // A day without deals has no entry in the map, so the count of days is checked apart from the
    // deals on each.
    EXPECT_EQ(per_day.size(), c.days);
    for (const auto& [day, count] : per_day) {
      EXPECT_EQ(count, 2) << Format_Time(day * Seconds_Per_Day);
    }
  }
}

TEST(IndexPage, ListsEveryServerPathWithItsKindAsPlainText) {
  const Answer answer = Make_Answer("/", {}, nullptr);
  EXPECT_EQ(answer.status, 200);
  for (const Server_Path& server_path : Server_Paths) {
    // The kind is a single character, made a string first so that the plus signs join text. The
    // two spaces after the path keep a longer path from matching.
    EXPECT_NE(answer.body.find(std::string(1, server_path.kind) + "  " + server_path.path + "  "),
              std::string::npos)
        << server_path.path;
  }
  EXPECT_NE(answer.body.find("Example"), std::string::npos);
  EXPECT_NE(Http_Answer_Text(answer).find("Content-Type: text/plain\r\n"), std::string::npos);
}

}  // namespace
