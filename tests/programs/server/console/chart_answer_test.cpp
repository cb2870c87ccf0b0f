// The API's chart: its fields, the bars it asks of each source, and the SVG it
// answers, without a socket.
#include "server/console/chart_answer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>

#include "common/server_interface.h"
#include "server/market/civil_time.h"
#include "server/sources/kind_answers.h"

namespace {

// Asks Api_Answer for /api/chart.svg and checks the drawing or the reason for a refusal. Source
// picks where the bars come from: made-up ones, the files of Old_Files, or nowhere. The test turns
// it into the make_bars callback of the facts, which hands the chart's query values to Make_Answer
// and returns its answer. The time is fixed, so the titles can name exact bars, and candles are
// counted in the SVG by their fill colours.
enum class Source { Synthetic, Files, None };

// The data of a --data folder: five daily bars of last November, and a file
// of hourly bars that holds only its header.
User_Data Old_Files() {
  User_Data data;
  // A file is found by the symbol and the timeframe in minutes in its name: 1440 serves D1 and 60
  // serves H1.
  data["GBPUSD_1440.csv"] = Index_User_File(
      "time,open,high,low,close\n"
      "2026.11.02,1.3000,1.3100,1.2900,1.3050\n"
      "2026.11.03,1.3050,1.3150,1.3000,1.3100\n"
      "2026.11.04,1.3100,1.3200,1.3050,1.3060\n"
      "2026.11.05,1.3060,1.3120,1.2980,1.3000\n"
      "2026.11.06,1.3000,1.3090,1.2950,1.3080\n");
  // A file without bars has to be told apart from a missing one: GBPUSD H1 gives "no bars", while
  // EURUSD, which has no file here, gives "no data".
  data["GBPUSD_60.csv"] = Index_User_File("time,open,high,low,close\n");
  return data;
}

TEST(Chart_Answer, DrawsTheNewestBarsOfEachSourceOrSaysWhyNot) {
  struct Case {
    const char* name;
    std::string method, query;
    Source source;
    int status;
    std::string shown;    // in the title of a chart, in the reason of a refusal
    std::size_t candles;  // of a chart
  };
  // The newest bar is the one at the current time, so 48 bars of 5 minutes up to 10:00 begin 47
  // steps or 235 minutes earlier, at 06:05. Without fields the chart has 120 bars of H1. The daily
  // bars end two months before the current time, and the chart must still reach back and find the
  // last three.
  const Case cases[] = {
      {"defaults", "GET", "symbol=EURUSD", Source::Synthetic, 200, "EURUSD  H1  120 bars, ", 120},
      {"fields", "GET", "symbol=XAUUSD&timeframe=5&count=48", Source::Synthetic, 200,
       "XAUUSD  M5  48 bars, 2027.01.04 06:05:00 to 2027.01.04 10:00:00", 48},
      {"the most", "GET", "symbol=EURUSD&timeframe=43200&count=2000", Source::Synthetic, 200,
       "EURUSD  MN1  2000 bars, ", 2000},
      {"symbol escaped", "GET", "symbol=%3C%26%22&count=5", Source::Synthetic, 200,
       "&lt;&amp;&quot;  H1  5 bars", 5},
      {"bars far back", "GET", "symbol=GBPUSD&timeframe=1440&count=3", Source::Files, 200,
       "GBPUSD  D1  3 bars, 2026.11.04 00:00:00 to 2026.11.06 00:00:00", 3},
      {"missing symbol", "GET", "timeframe=60", Source::Synthetic, 400, "symbol is missing", 0},
      {"empty symbol", "GET", "symbol=", Source::Synthetic, 400, "symbol is missing", 0},
      {"control character", "GET", "symbol=EUR%0AUSD", Source::Synthetic, 400, "control", 0},
      {"timeframe 0", "GET", "symbol=EURUSD&timeframe=0", Source::Synthetic, 400,
       "timeframe must be minutes from 1 to 43200", 0},
      {"timeframe over", "GET", "symbol=EURUSD&timeframe=43201", Source::Synthetic, 400,
       "timeframe must be minutes from 1 to 43200", 0},
      {"timeframe words", "GET", "symbol=EURUSD&timeframe=H1", Source::Synthetic, 400,
       "timeframe must be minutes from 1 to 43200", 0},
      {"count 0", "GET", "symbol=EURUSD&count=0", Source::Synthetic, 400, "count takes 1 to 2000",
       0},
      {"count over", "GET", "symbol=EURUSD&count=2001", Source::Synthetic, 400,
       "count takes 1 to 2000", 0},
      {"unknown field", "GET", "symbol=EURUSD&days=3", Source::Synthetic, 400, "unknown field days",
       0},
      {"no file", "GET", "symbol=EURUSD", Source::Files, 404, "no data for EURUSD M60", 0},
      {"header only", "GET", "symbol=GBPUSD", Source::Files, 404, "no bars of GBPUSD H1 up to now",
       0},
      {"record or replay", "GET", "symbol=EURUSD", Source::None, 409,
       "charts are drawn from synthetic or --data bars", 0},
      {"not a GET", "POST", "symbol=EURUSD", Source::Synthetic, 405, "allowed methods: GET", 0},
  };
  const User_Data files = Old_Files();
  std::int64_t now = 0;
  // Stops the test if the time cannot be read, as the titles below depend on it.
  ASSERT_TRUE(Parse_Time("2027.01.04 10:00:00", &now));
  for (const Case& c : cases) {
    Console_Facts facts;
    facts.address = "127.0.0.1";
    facts.http_port = 8080;
    // For Source::None make_bars stays empty, which is how the API learns that there is nothing to
    // draw from and answers 409.
    if (c.source != Source::None) {
      // A null pointer makes Make_Answer use synthetic bars. The callback keeps only the pointer,
      // so files is declared outside the loop and outlives each call.
      const User_Data* data = c.source == Source::Files ? &files : nullptr;
      facts.make_bars = [data](const Query_Values& values) {
        return Make_Answer(Default_Server_Path, values, data);
      };
    }
    Http_Request request;
    request.method = c.method;
    request.path = "/api/chart.svg";
    request.query = c.query;
    request.target = request.path + "?" + c.query;
    request.headers = {{"host", "127.0.0.1:8080"}};
    Journal journal;
    // The API takes milliseconds, and this is the last one of the second. The title must still end
    // at 10:00:00, so the rest has to be cut off and not rounded up.
    const Answer answer = Api_Answer(request, facts, journal, now * 1000 + 999);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    if (c.status != 200) {
      EXPECT_STREQ(answer.content_type, "application/json") << c.name;
      EXPECT_NE(answer.body.find("\"error\": \""), std::string::npos) << c.name;
      EXPECT_NE(answer.body.find(c.shown), std::string::npos) << c.name << ": " << answer.body;
      continue;
    }
    EXPECT_STREQ(answer.content_type, "image/svg+xml") << c.name;
    EXPECT_EQ(answer.extra_headers,
              "Content-Security-Policy: default-src 'none'\r\nX-Content-Type-Options: nosniff\r\n");
    EXPECT_EQ(answer.body.rfind("<svg ", 0), 0u) << c.name;
    // In a chart the text must begin the title, right after the fill attribute, whereas in a
    // refusal it may stand anywhere in the body.
    EXPECT_NE(answer.body.find("fill=\"#222\">" + c.shown), std::string::npos)
        << c.name << ": " << answer.body.substr(0, 400);
    // A candle's body is filled with the colour of its rise or fall.
    const std::regex body("fill=\"#(26a69a|ef5350)\"");
    // The distance between the two iterators is the number of matches. Each candle must give
    // exactly one, so nothing else in the drawing may use these two fills.
    EXPECT_EQ(std::distance(std::sregex_iterator(answer.body.begin(), answer.body.end(), body),
                            std::sregex_iterator()),
              static_cast<std::ptrdiff_t>(c.candles))
        << c.name;
    // The symbol %3C%26%22 decodes to <&" and would leave this pair in the SVG if it were written
    // without escaping.
    EXPECT_EQ(answer.body.find("<&"), std::string::npos) << c.name;
  }
}

}  // namespace
