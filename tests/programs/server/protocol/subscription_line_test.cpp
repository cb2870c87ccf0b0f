// The stream side's reading of a client's subscription line, its written
// form, and the key the lines sent for it begin with.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "server/protocol/subscription_line.h"
#include "server/sources/stream_lines.h"

namespace {

// Checks the text a client subscribes with, in both directions. One table parses lines into
// instrument, timeframe and key, and asks that the data lines made for the result begin with that
// key; the other writes a parsed subscription out and parses it again, which must give the same
// three values.
TEST(SubscriptionLine, ReadsWhatTheLibrarySendsAndNothingElse) {
  struct Case {
    std::string line;
    bool good;
    std::string instrument;
    int timeframe;
    std::string key;
  };
  // The timeframe and the key are the last two fields, so an instrument may itself hold a colon:
  // TICKER:A:B:5:K is A:B, 5 and K. A trailing carriage return is dropped. 43200 is the largest
  // timeframe, taken here with a minus sign, and 43201 is refused.
  const Case cases[] = {
      {"TICKER:EURUSD:0:ORVT0001", true, "EURUSD", 0, "ORVT0001"},
      {"TICKER:EURUSD:60:ORVT0001\r", true, "EURUSD", 60, "ORVT0001"},
      {"TICKER:EURUSD:-1:ABCDEFGHI", true, "EURUSD", -1, "ABCDEFGHI"},
      {"TICKER:A:B:5:K", true, "A:B", 5, "K"},
      {"TICKER:EURUSD:0:", false, "", 0, ""},
      {"TICKER::0:KEY", false, "", 0, ""},
      {"TICKER:EURUSD:x:KEY", false, "", 0, ""},
      {"TICKER:EURUSD:-0:KEY", true, "EURUSD", 0, "KEY"},
      {"TICKER:EURUSD:-43200:KEY", true, "EURUSD", -43200, "KEY"},
      {"TICKER:EURUSD:99999999999:KEY", false, "", 0, ""},
      {"TICKER:EURUSD:43201:KEY", false, "", 0, ""},
      {"TICKER:EURUSD: 5:KEY", false, "", 0, ""},
      {"TICKER:EURUSD:+5:KEY", false, "", 0, ""},
      {"TICKER:EURUSD:5 :KEY", false, "", 0, ""},
      {"TICKER:EURUSD:-:KEY", false, "", 0, ""},
      {"TICKER:EURUSD:--5:KEY", false, "", 0, ""},
      {"TICKER:EURUSD:0x10:KEY", false, "", 0, ""},
      {"TICKER:EURUSD::KEY", false, "", 0, ""},
      {"TICKER:EURUSD:0:TWO WORDS", false, "", 0, ""},
      {"TICKER:EURUSD", false, "", 0, ""},
      {"ticker:EURUSD:0:KEY", false, "", 0, ""},
      {"", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    Subscription subscription;
    ASSERT_EQ(Parse_Subscription(c.line, &subscription), c.good) << c.line;
    if (!c.good) continue;
    EXPECT_EQ(subscription.instrument, c.instrument);
    EXPECT_EQ(subscription.timeframe, c.timeframe);
    EXPECT_EQ(subscription.key, c.key);
    // Every line sent for it begins with its key, so the library files it there.
    for (int timeframe : {0, 60}) {
      // Replaces the case's own timeframe, so that the lines for 0 and for 60 are both tried with
      // each key.
      subscription.timeframe = timeframe;
      EXPECT_EQ(Stream_Line(subscription, 1796000000123).rfind(c.key + ",", 0), 0u);
    }
  }
}

TEST(SubscriptionLine, WritesOneFormThatReadsBackTheSame) {
  const std::pair<std::string, std::string> cases[] = {
      {"TICKER:EURUSD:60:ORVT0001", "TICKER:EURUSD:60:ORVT0001"},
      {"TICKER:EURUSD:-0:KEY", "TICKER:EURUSD:0:KEY"},
      {"TICKER:A:B:-5:K", "TICKER:A:B:-5:K"},
  };
  for (const auto& [line, written] : cases) {
    Subscription read;
    ASSERT_TRUE(Parse_Subscription(line, &read)) << line;
    // The written form may differ from what was read: -0 is parsed as 0 and written as 0.
    EXPECT_EQ(Format_Subscription(read), written);
    Subscription again;
    // Parses the expected text, which the line above has shown to be what the formatter writes.
    ASSERT_TRUE(Parse_Subscription(written, &again)) << written;
    EXPECT_EQ(again.instrument, read.instrument);
    EXPECT_EQ(again.timeframe, read.timeframe);
    EXPECT_EQ(again.key, read.key);
  }
}

}  // namespace
