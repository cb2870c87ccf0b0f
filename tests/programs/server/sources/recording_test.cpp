// The recording's files: what is written reads back, damage is told with its
// place and keeps the entries before it, a cut entry leaves the whole ones
// before it, both sides keep to one size limit, and no account value is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "server/protocol/query_text.h"
#include "server/sources/recording.h"

namespace {

std::vector<std::string> Warnings;

void Keep_Warning(const std::string& text) { Warnings.push_back(text); }

// A folder of its own, since other builds of this test may run at once.
struct Folder {
  Folder()
      : path(std::filesystem::temp_directory_path() /
             ("recording_test_" + std::to_string(std::random_device()()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directory(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::filesystem::path path;
};

// Makes a file of size bytes that costs no disk: a hole, or text and then one.
void Make_File(const std::filesystem::path& path, std::uintmax_t size, const std::string& text) {
  { std::ofstream(path, std::ios::binary) << text; }
  std::filesystem::resize_file(path, size);
}

TEST(RecordingFiles, ReadBackWhatWasWritten) {
  const std::string answer = "HTTP/1.0 200 OK\r\n\r\nline one\nANSWER 3 /x\nline three\n";
  const std::string subscription = "TICKER:EURUSD:0:ORVT0001";
  Recording recording;
  std::size_t torn = 0;
  Recording_Damage damage;
  ASSERT_TRUE(Read_Answers(
      Answer_Entry("/a?b=1", "old") + Answer_Entry("/a?b=1", answer) + Answer_Entry("/c", ""),
      &recording, &torn, &damage));
  EXPECT_EQ(recording.answers["/a?b=1"], answer);
  EXPECT_EQ(recording.answers["/c"], "");
  EXPECT_EQ(torn, 0u);
  ASSERT_TRUE(Read_Lines(Start_Entry(subscription) + Line_Entry(subscription, 5, "stale") +
                             Start_Entry(subscription) + Line_Entry(subscription, 200, "b\tc") +
                             Line_Entry(subscription, 100, "a"),
                         &recording, &torn, &damage));
  EXPECT_EQ(torn, 0u);
  ASSERT_EQ(recording.lines[subscription].size(), 2u);
  EXPECT_EQ(recording.lines[subscription][0].line, "a");
  EXPECT_EQ(recording.lines[subscription][1].offset_ms, 200);
  EXPECT_EQ(recording.lines[subscription][1].line, "b\tc");
}

TEST(RecordingFiles, DamageIsPlacedAndTheEntriesBeforeItAreKept) {
  const std::string subscription = "TICKER:EURUSD:0:ORVT0001";
  const std::string a = Answer_Entry("/a", "HTTP/1.0 200 OK\r\n\r\nx\n");
  const std::string b = Answer_Entry("/b", "12");
  const std::string start = Start_Entry(subscription);
  const std::string line = Line_Entry(subscription, 5, "K,1");
  struct Case {
    bool answers;  // which file's reader
    std::string text;
    std::size_t offset, entry, kept;  // kept: answers, or lines and STARTs
    std::string what;
  };
  const Case cases[] = {
      {true, "junk", 0, 1, 0, "it does not begin with ANSWER"},
      {true, a + "ANSWEX 1 /a\nx\n" + b, a.size(), 2, 1, "it does not begin with ANSWER"},
      {true, a + b + "ANSWER x /a\n\n", a.size() + b.size(), 3, 2,
       "its byte count is not a number"},
      {true, a + "ANSWER 12\n" + b, a.size(), 2, 1, "its first line has no query line"},
      {true, a + "ANSWER 99999999999 /a\n" + b, a.size(), 2, 1,
       "its byte count 99999999999 is over the 67108864 bytes of an answer"},
      // The count says two bytes fewer than the answer holds.
      {true, b + a.substr(0, 7) + "19" + a.substr(9) + b, b.size(), 2, 1,
       "its 19 bytes of answer end without a line feed"},
      {false, "LINE\tsoon\t" + subscription + "\tx\n", 0, 1, 0,
       "its milliseconds are not a number"},
      {false, start + line + "LINX\t5\t" + subscription + "\tK,2\n" + line,
       start.size() + line.size(), 3, 2, "it begins with neither START nor LINE"},
      {false, start + line + line + "LINE\t7\n" + line, start.size() + 2 * line.size(), 4, 3,
       "it has no subscription line"},
  };
  for (const Case& c : cases) {
    Recording recording;
    std::size_t torn = 99;
    Recording_Damage damage;
    const bool whole = c.answers ? Read_Answers(c.text, &recording, &torn, &damage)
                                 : Read_Lines(c.text, &recording, &torn, &damage);
    EXPECT_FALSE(whole) << c.text;
    EXPECT_EQ(damage.offset, c.offset) << c.text;
    EXPECT_EQ(damage.entry, c.entry) << c.text;
    EXPECT_EQ(damage.what.rfind(c.what, 0), 0u) << damage.what;
    EXPECT_EQ(torn, 0u) << c.text;
    const std::size_t kept =
        c.answers ? recording.answers.size()
                  : (recording.lines.empty() ? 0 : recording.lines.begin()->second.size() + 1);
    EXPECT_EQ(kept, c.kept) << c.text;
  }
}

// Each file is looked at before either is read, so a file over the limit is
// refused without a big read first; the recording side stops a file before
// an entry would take it past the limit, and says so once.
TEST(RecordingFiles, BothSidesKeepToTheFileLimit) {
  const Folder folder;
  const std::string dir = folder.path.string();
  const std::filesystem::path answers = folder.path / Answers_File_Name;
  const std::filesystem::path lines = folder.path / Lines_File_Name;
  const std::string limit = "the limit of a recording file, 1073741824 bytes (1 GiB)";
  struct Case {
    std::uintmax_t answers_size, lines_size;
    std::string error;  // "" when it loads
  };
  const Case cases[] = {
      {Recording_File_Limit + 1, 0, answers.string() + " is 1073741825 bytes, over " + limit},
      {Recording_File_Limit - 1, Recording_File_Limit + 1,
       lines.string() + " is 1073741825 bytes, over " + limit},
      {0, 0, ""},
  };
  for (const Case& c : cases) {
    Make_File(answers, c.answers_size, "");
    Make_File(lines, c.lines_size, "");
    Recording recording;
    std::string error;
    EXPECT_EQ(Load_Recording(dir, &recording, &error), c.error.empty()) << c.error;
    EXPECT_EQ(error, c.error);
  }

  Set_Recording_Warnings(Keep_Warning);
  Warnings.clear();
  const std::string entry = Answer_Entry("/a", "x");
  Make_File(answers, Recording_File_Limit - entry.size(), "");
  EXPECT_TRUE(Record_Answer(dir, "/a", "x"));
  EXPECT_TRUE(Warnings.empty());
  EXPECT_EQ(std::filesystem::file_size(answers), Recording_File_Limit);
  for (const std::string& later : {std::string("y"), std::string()}) {
    EXPECT_FALSE(Record_Answer(dir, "/b", later));
    EXPECT_EQ(std::filesystem::file_size(answers), Recording_File_Limit);
  }
  EXPECT_TRUE(Record_Start(dir, "TICKER:EURUSD:0:ORVT0001"));
  const std::vector<std::string> told = {answers.string() + " has reached " + limit +
                                         ": answers are no longer recorded; the relay goes on"};
  EXPECT_EQ(Warnings, told);

  // Damage keeps what comes before it and is told with its place.
  Warnings.clear();
  const std::string whole = Answer_Entry("/a", "x");
  Make_File(answers, whole.size() + 4, whole + "junk");
  Recording recording;
  std::string error;
  EXPECT_TRUE(Load_Recording(dir, &recording, &error)) << error;
  EXPECT_EQ(recording.answers.count("/a"), 1u);
  const std::vector<std::string> damaged = {
      answers.string() + " is damaged at byte " + std::to_string(whole.size()) +
      ", in entry 2: it does not begin with ANSWER; the entry before it is replayed, the rest is "
      "not"};
  EXPECT_EQ(Warnings, damaged);
  Set_Recording_Warnings(nullptr);
}

TEST(RecordingFiles, AnEntryCutOffAnywhereLeavesTheWholeOnesBeforeIt) {
  const std::string subscription = "TICKER:EURUSD:0:ORVT0001";
  const std::string answers[] = {Answer_Entry("/a", "HTTP/1.0 200 OK\r\n\r\nx\n"),
                                 Answer_Entry("/b", ""), Answer_Entry("/c", "1\n2\n")};
  const std::string lines[] = {Start_Entry(subscription), Line_Entry(subscription, 5, "K,1"),
                               Line_Entry(subscription, 9, "K,2")};
  struct File {
    const std::string* entries;
    bool (*read)(const std::string&, Recording*, std::size_t*, Recording_Damage*);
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
      Recording_Damage damage;
      ASSERT_TRUE(file.read(text.substr(0, cut), &recording, &torn, &damage)) << cut;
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
      Recording_Damage damage;
      ASSERT_TRUE(Read_Answers(stored, &recording, &torn, &damage)) << stored;
      EXPECT_EQ(recording.answers.count(Mask_Account(c.line)), 1u) << stored;
    }
  }
}

}  // namespace
