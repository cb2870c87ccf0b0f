// The server's faults on demand: their texts, which requests get one, and the
// bad lines the stream side sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/sources/faults.h"

namespace {

// Checks the faults the server can be told to make, from flag text to effect. Texts are parsed
// into a fault and written back; a choice then decides from a request's number or a random draw
// whether that request gets one, and a draw also sets how late a late answer is. The draws are
// passed in as arguments, so most tests can run through them in order and expect exact counts. The
// last test looks at the bad lines meant for stream clients.
std::string Described(const Http_Fault& fault) {
  // Indexed by the kind's number, so the names must stand in the enum's order, and a new kind
  // needs a name here or the read goes past the end.
  const char* names[] = {"none", "late", "empty", "reset", "silent", "status"};
  return std::string(names[static_cast<int>(fault.kind)]) + " " + std::to_string(fault.ms) + " " +
         std::to_string(fault.jitter_ms) + " " + std::to_string(fault.seconds) + " " +
         std::to_string(fault.status);
}

TEST(FaultTexts, HttpKindsAreReadWithTheirValuesAndBadOnesRefused) {
  struct Case {
    const char* text;
    const char* read;  // "" when refused
  };
  // The numbers read are delay, jitter, seconds and status. Seconds are 70 unless silent gives its
  // own. A delay may be 0 to 300000, the jitter may not exceed the delay, as late:100:101 shows,
  // and a status must lie from 400 to 599.
  const Case cases[] = {
      {"late:830", "late 830 0 70 0"},
      {"late:1000:200", "late 1000 200 70 0"},
      {"late:0", "late 0 0 70 0"},
      {"late:300000", "late 300000 0 70 0"},
      {"late:300001", ""},
      {"late:100:101", ""},
      {"late:100:", ""},
      {"late:-5", ""},
      {"late", ""},
      {"late:1:2:3", ""},
      {"empty", "empty 0 0 70 0"},
      {"empty:1", ""},
      {"reset", "reset 0 0 70 0"},
      {"reset:", ""},
      {"silent", "silent 0 0 70 0"},
      {"silent:5", "silent 0 0 5 0"},
      {"silent:0", ""},
      {"silent:", ""},
      {"status:503", "status 0 0 70 503"},
      {"status:400", "status 0 0 70 400"},
      {"status:599", "status 0 0 70 599"},
      {"status:399", ""},
      {"status:600", ""},
      {"status", ""},
      {"", ""},
      {"Reset", ""},
      {"slow:5", ""},
  };
  for (const Case& c : cases) {
    Http_Fault fault;
    const bool read = Parse_Http_Fault(c.text, &fault);
    EXPECT_EQ(read ? Described(fault) : "", c.read) << c.text;
  }
}

TEST(FaultTexts, StreamKindsNeedTheirSeconds) {
  struct Case {
    const char* text;
    Stream_Fault_Kind kind;  // None when refused
    int seconds;
  };
  // The seconds must be given and run from 1 to 3600. A kind of the HTTP side, such as empty, is
  // not taken here.
  const Case cases[] = {
      {"reset:5", Stream_Fault_Kind::Reset, 5},     {"stall:2", Stream_Fault_Kind::Stall, 2},
      {"garbage:1", Stream_Fault_Kind::Garbage, 1}, {"long:3600", Stream_Fault_Kind::Long, 3600},
      {"long:3601", Stream_Fault_Kind::None, 0},    {"reset", Stream_Fault_Kind::None, 0},
      {"reset:0", Stream_Fault_Kind::None, 0},      {"stall:x", Stream_Fault_Kind::None, 0},
      {"empty", Stream_Fault_Kind::None, 0},        {"stall:2:1", Stream_Fault_Kind::None, 0},
  };
  for (const Case& c : cases) {
    Stream_Fault fault;
    const bool read = Parse_Stream_Fault(c.text, &fault);
    EXPECT_EQ(read, c.kind != Stream_Fault_Kind::None) << c.text;
    if (read) {
      EXPECT_TRUE(fault.kind == c.kind && fault.seconds == c.seconds) << c.text;
    }
  }
}

// Each fault is written in the flags' own words, which read back to the
// same fault.
TEST(FaultTexts, AreWrittenBackAsTheFlagsWriteThem) {
  // Some texts change on the way: a jitter of 0 is left out, and a bare silent is written with its
  // default of 70 seconds.
  const std::pair<const char*, const char*> http[] = {
      {"late:200:50", "late:200:50"},
      {"late:200", "late:200"},
      {"late:200:0", "late:200"},
      {"empty", "empty"},
      {"reset", "reset"},
      {"silent", "silent:70"},
      {"silent:5", "silent:5"},
      {"status:503", "status:503"},
  };
  for (const auto& [given, written] : http) {
    Http_Fault fault;
    Http_Fault again;
    ASSERT_TRUE(Parse_Http_Fault(given, &fault)) << given;
    EXPECT_EQ(Http_Fault_Text(fault), written) << given;
    ASSERT_TRUE(Parse_Http_Fault(Http_Fault_Text(fault), &again)) << given;
    EXPECT_EQ(Described(again), Described(fault)) << given;
  }
  for (const char* given : {"reset:5", "stall:10", "garbage:1", "long:3600"}) {
    Stream_Fault fault;
    ASSERT_TRUE(Parse_Stream_Fault(given, &fault)) << given;
    EXPECT_EQ(Stream_Fault_Text(fault), given);
  }
  // A default fault is no fault and is written as an empty text.
  EXPECT_EQ(Http_Fault_Text({}), "");
  EXPECT_EQ(Stream_Fault_Text({}), "");
}

TEST(FaultChoice, EveryNthFromTheNthOrAShareOfTheDraws) {
  Fault_Choice every_third;
  every_third.every = 3;
  std::vector<int> chosen;
  for (int n = 1; n <= 10; ++n) {
    // Requests are counted from 1, so with every at 3 the first two go through untouched and the
    // third is hit.
    if (Fault_Chosen(every_third, n, 0)) chosen.push_back(n);
  }
  EXPECT_EQ(chosen, (std::vector<int>{3, 6, 9}));

  for (const int percent : {1, 30, 100}) {
    Fault_Choice share;
    share.share_percent = percent;
    int count = 0;
    // A thousand draws in a row hold each remainder of 100 ten times, so the count is exact: 300
    // for a share of 30.
    for (std::uint64_t draw = 0; draw < 1000; ++draw) count += Fault_Chosen(share, 1, draw);
    EXPECT_EQ(count, percent * 10) << percent;
  }
  // The process's draws spread over the share too.
  Fault_Choice half;
  half.share_percent = 50;
  int count = 0;
  for (int i = 0; i < 10000; ++i) count += Fault_Chosen(half, 1, Fault_Draw());
  // About 5000 are expected. For even, independent draws the standard deviation is 50, so a margin
  // of 500 does not fail by chance.
  EXPECT_GT(count, 4500);
  EXPECT_LT(count, 5500);
}

TEST(FaultChoice, LateDelaysStayWithinTheJitterAndReachBothEnds) {
  Http_Fault fault;
  fault.ms = 100;
  fault.jitter_ms = 20;
  std::set<int> seen;
  for (std::uint64_t draw = 0; draw < 1000; ++draw) seen.insert(Late_Delay_Ms(fault, draw));
  EXPECT_EQ(*seen.begin(), 80);
  EXPECT_EQ(*seen.rbegin(), 120);
  // From 80 to 120 with both ends is 41 values, so each whole millisecond in the range turned up.
  EXPECT_EQ(seen.size(), 41u);
  fault.jitter_ms = 0;
  EXPECT_EQ(Late_Delay_Ms(fault, 12345), 100);
}

TEST(FaultLines, GarbageHasNoKeyNoLineEndAndNoNulAndLongLinesKeepTheirKey) {
  std::set<std::string> lines;
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    const std::string line = Garbage_Line(seed);
    lines.insert(line);
    ASSERT_GE(line.size(), 16u);
    ASSERT_LE(line.size(), 80u);
    // A first byte of 0x80 or more is outside ASCII, so the line cannot begin with a key like the
    // ones used here.
    EXPECT_GE(static_cast<unsigned char>(line[0]), 0x80u) << seed;
    // The length is given because the set begins with a NUL, which would otherwise end it at once.
    EXPECT_EQ(line.find_first_of(std::string("\0\r\n", 3)), std::string::npos) << seed;
  }
  EXPECT_EQ(lines.size(), 200u);

  const std::string line = Long_Line("ORVT0001");
  EXPECT_EQ(line.size(), Long_Line_Size);
  EXPECT_EQ(line.rfind("ORVT0001,", 0), 0u);
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

}  // namespace
