// The query command's chart: the bars it reads from the server's CSV and the
// candles, scale and notes it draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/chart.h"

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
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

// The chart's file is written whole, and a file that cannot be written says
// what the system said of it.
TEST(Chart, TheFileIsWrittenOrTheSystemsReasonGiven) {
  // A folder of its own, since other builds of this test may run at once.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("chart_test_" + std::to_string(std::random_device()()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  std::ofstream(folder / "old.svg") << "an older and longer chart than the new one";
  struct Case {
    std::filesystem::path path;
    std::string reason;  // "" when it is written
  };
  const Case cases[] = {
      {folder / "new.svg", ""},
      {folder / "old.svg", ""},
      {folder / "missing" / "x.svg", "No such file or directory"},
      {folder, "Is a directory"},
  };
  const std::string svg = "<svg></svg>\n";
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(Write_Chart_File(c.path.string(), svg, &reason), c.reason.empty()) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
    if (!c.reason.empty()) continue;
    std::ifstream written(c.path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), svg) << c.path;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
