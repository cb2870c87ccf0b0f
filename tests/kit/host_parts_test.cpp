// The script host's pure parts: its command line and its chart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/chart.h"
#include "host/host_options.h"

namespace {

bool Parse(std::vector<const char*> arguments, Host_Options* options, std::string* error) {
  arguments.insert(arguments.begin(), "orvanta-host");
  return Parse_Host_Options(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(HostCommandLine, EveryArgumentOfTheSubmitExportIsAnOption) {
  Host_Options options;
  std::string error;
  ASSERT_TRUE(Parse({"query",         "m.so",      "--reserved",   "7",  "--key",        "ABCD1234",
                     "--symbol",      "S",         "--timeframe",  "-1", "--usertime",   "U",
                     "--lastopen",    "LO",        "--instrument", "I",  "--lastloaded", "LL",
                     "--mtgmt",       "M",         "--ver",        "V",  "--days",       "9",
                     "--customstart", "CS",        "--customend",  "CE", "--company",    "C",
                     "--account",     "2147483647"},
                    &options, &error))
      << error;
  const Query_Fields& f = options.fields;
  EXPECT_EQ(f.reserved, 7);
  EXPECT_EQ(f.key, u"ABCD1234");
  EXPECT_EQ(f.symbol, u"S");
  EXPECT_EQ(f.timeframe, -1);
  EXPECT_EQ(f.usertime, u"U");
  EXPECT_EQ(f.lastopen, u"LO");
  EXPECT_EQ(f.instrument, u"I");
  EXPECT_EQ(f.lastloaded, u"LL");
  EXPECT_EQ(f.mtgmt, u"M");
  EXPECT_EQ(f.ver, u"V");
  EXPECT_EQ(f.days, 9);
  EXPECT_EQ(f.customstart, u"CS");
  EXPECT_EQ(f.customend, u"CE");
  EXPECT_EQ(f.company, u"C");
  EXPECT_EQ(f.account, 2147483647);
  const std::string usage = Host_Usage();
  for (const char* name :
       {"--reserved", "--key",         "--symbol",     "--timeframe", "--usertime",
        "--lastopen", "--instrument",  "--lastloaded", "--mtgmt",     "--ver",
        "--days",     "--customstart", "--customend",  "--company",   "--account",
        "--timeout",  "--chart",       "--seconds",    "--lines",     "--poll-ms"}) {
    EXPECT_NE(usage.find(std::string(name) + " "), std::string::npos) << name;
  }
}

TEST(HostCommandLine, StreamPairsKeysWithInstrumentsAndBadLinesAreRefused) {
  Host_Options options;
  std::string error;
  ASSERT_TRUE(Parse({"stream", "m.so", "--key", "K1", "--instrument", "A", "--key", "K2"}, &options,
                    &error));
  EXPECT_EQ(options.keys, (std::vector<std::string>{"K1", "K2"}));
  EXPECT_EQ(options.instruments, (std::vector<std::string>{"A"}));
  EXPECT_EQ(options.fields.timeframe, 0);

  const std::vector<std::vector<const char*>> bad = {
      {},
      {"fetch", "m.so"},
      {"query"},
      {"query", "m.so", "extra.so"},
      {"query", "m.so", "--key"},
      {"query", "m.so", "--timeframe", "sixty"},
      {"query", "m.so", "--account", "2147483648"},
      {"query", "m.so", "--timeout", "0"},
      {"query", "m.so", "--key", "A", "--key", "B"},
      {"stream", "m.so", "--chart", "x.svg"},
      {"query", "m.so", "--colour", "red"},
  };
  for (const auto& arguments : bad) {
    Host_Options ignored;
    EXPECT_FALSE(Parse(arguments, &ignored, &error)) << arguments.size();
    EXPECT_FALSE(error.empty());
  }
}

TEST(Chart, DrawsOneCandleForEachBarOfTheServersCsv) {
  const std::string csv =
      "time,open,high,low,close,volume\n"
      "2026.11.30 00:00:00,1.10000,1.10500,1.09800,1.10200,10\n"
      "2026.11.30 01:00:00,1.10200,1.10300,1.09000,1.09100,12\n"
      "2026.11.30 02:00:00,1.09100,1.09900,1.09100,1.09800,9\n";
  std::vector<Chart_Bar> bars;
  int decimals = 0;
  ASSERT_TRUE(Parse_Bars(csv, &bars, &decimals));
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(decimals, 5);
  const std::string svg = Candlestick_Svg(bars, "EURUSD <H1> & more", decimals);
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("EURUSD &lt;H1&gt; &amp; more"), std::string::npos);
  EXPECT_EQ(Count(svg, "fill=\"#26a69a\""), 2u);  // rising bodies
  EXPECT_EQ(Count(svg, "fill=\"#ef5350\""), 1u);  // falling body

  for (const char* not_bars : {"symbol,time,bid,ask\nEURUSD,2026.12.01 10:00:00,1.1,1.2\n", " \n",
                               "", "time,open,high,low,close\nt,1,0.5,0.4,0.9\n"}) {
    EXPECT_FALSE(Parse_Bars(not_bars, &bars, &decimals)) << not_bars;
  }
}

}  // namespace
