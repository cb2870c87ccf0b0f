// The recording's files: what is written reads back, damage is refused, a cut
// entry leaves the whole ones before it, and no account value is kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/protocol/query_text.h"
#include "server/sources/recording.h"

namespace {

TEST(RecordingFiles, ReadBackWhatWasWrittenAndRefuseDamage) {
  const std::string answer = "HTTP/1.0 200 OK\r\n\r\nline one\nANSWER 3 /x\nline three\n";
  const std::string subscription = "TICKER:EURUSD:0:ORVT0001";
  Recording recording;
  std::size_t torn = 0;
  ASSERT_TRUE(Read_Answers(
      Answer_Entry("/a?b=1", "old") + Answer_Entry("/a?b=1", answer) + Answer_Entry("/c", ""),
      &recording, &torn));
  EXPECT_EQ(recording.answers["/a?b=1"], answer);
  EXPECT_EQ(recording.answers["/c"], "");
  EXPECT_EQ(torn, 0u);
  ASSERT_TRUE(Read_Lines(Start_Entry(subscription) + Line_Entry(subscription, 5, "stale") +
                             Start_Entry(subscription) + Line_Entry(subscription, 200, "b\tc") +
                             Line_Entry(subscription, 100, "a"),
                         &recording, &torn));
  EXPECT_EQ(torn, 0u);
  ASSERT_EQ(recording.lines[subscription].size(), 2u);
  EXPECT_EQ(recording.lines[subscription][0].line, "a");
  EXPECT_EQ(recording.lines[subscription][1].offset_ms, 200);
  EXPECT_EQ(recording.lines[subscription][1].line, "b\tc");

  const std::string entry = Answer_Entry("/a", answer);
  for (const std::string& damaged :
       std::vector<std::string>{entry.substr(0, entry.size() - 1) + "x" + entry, "ANSWER x /a\n\n",
                                "ANSWER 99999999999 /a\n", "ANSWEX 1 /a\nx\n", "junk"}) {
    Recording ignored;
    EXPECT_FALSE(Read_Answers(damaged, &ignored, &torn)) << damaged;
  }
  Recording ignored;
  EXPECT_FALSE(Read_Lines("LINE\tsoon\t" + subscription + "\tx\n", &ignored, &torn));
}

TEST(RecordingFiles, AnEntryCutOffAnywhereLeavesTheWholeOnesBeforeIt) {
  const std::string subscription = "TICKER:EURUSD:0:ORVT0001";
  const std::string answers[] = {Answer_Entry("/a", "HTTP/1.0 200 OK\r\n\r\nx\n"),
                                 Answer_Entry("/b", ""), Answer_Entry("/c", "1\n2\n")};
  const std::string lines[] = {Start_Entry(subscription), Line_Entry(subscription, 5, "K,1"),
                               Line_Entry(subscription, 9, "K,2")};
  struct File {
    const std::string* entries;
    bool (*read)(const std::string&, Recording*, std::size_t*);
    std::size_t (*count)(const Recording&);
  };
  const File files[] = {
      {answers, Read_Answers, [](const Recording& r) { return r.answers.size(); }},
      {lines, Read_Lines,
       [](const Recording& r) { return r.lines.empty() ? 0 : r.lines.begin()->second.size() + 1; }},
  };
  for (const File& file : files) {
    std::string text;
    std::vector<std::size_t> ends;  // where each whole entry ends
    for (int i = 0; i < 3; ++i) ends.push_back((text += file.entries[i]).size());
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      std::size_t whole = 0;
      while (whole < ends.size() && ends[whole] <= cut) ++whole;
      Recording recording;
      std::size_t torn = 99;
      ASSERT_TRUE(file.read(text.substr(0, cut), &recording, &torn)) << cut;
      EXPECT_EQ(file.count(recording), whole) << text.substr(0, cut);
      EXPECT_EQ(torn, cut - (whole == 0 ? 0 : ends[whole - 1])) << text.substr(0, cut);
    }
  }
}

TEST(RecordingFiles, HoldNoAccountValueAndMatchAQueryByItsMaskedLine) {
  struct Case {
    std::string line, masked;
  };
  const Case cases[] = {
      {"/mt5/orvantaj.php?company=Demo&account=1001", "/mt5/orvantaj.php?company=Demo&account=***"},
      {"/mt5/orvantaks.php?account=1001&symbol=EURUSD",
       "/mt5/orvantaks.php?account=***&symbol=EURUSD"},
      {"/mt5/orvantaks.php?myaccount=5&account=", "/mt5/orvantaks.php?myaccount=5&account=***"},
      {"/mt5/orvantaq.php?symbol=EURUSD", "/mt5/orvantaq.php?symbol=EURUSD"},
  };
  const std::string answer = "HTTP/1.0 200 OK\r\n\r\nx\n";
  for (const Case& c : cases) {
    EXPECT_EQ(Mask_Account(c.line), c.masked);
    const std::string entry = Answer_Entry(c.line, answer);
    EXPECT_EQ(entry.find("1001"), std::string::npos) << entry;
    // Replay masks the incoming line; a recording stored with clear values
    // is read back masked, so it matches as well.
    for (const std::string& stored :
         {entry, "ANSWER " + std::to_string(answer.size()) + " " + c.line + "\n" + answer + "\n"}) {
      Recording recording;
      std::size_t torn = 0;
      ASSERT_TRUE(Read_Answers(stored, &recording, &torn)) << stored;
      EXPECT_EQ(recording.answers.count(Mask_Account(c.line)), 1u) << stored;
    }
  }
}

}  // namespace
