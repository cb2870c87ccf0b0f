// Users' own data files: how each is read and reported, and which of its rows
// a query is served.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/server_interface.h"
#include "server/market/civil_time.h"
#include "server/sources/kind_answers.h"
#include "server/sources/user_data.h"
#include "tests/programs/server/sources/bar_query.h"

namespace {

using namespace std::string_literals;

TEST(UserData, ReadsEachDateFormAndReportsSkippedRows) {
  struct Case {
    std::string csv;
    std::size_t rows;
    std::string span;  // "first|last"
    std::size_t skipped;
    std::string first_skip;
    std::string served;  // the rows of 2026.12.01, from 01:00 up to 03:00
  };
  const Case cases[] = {
      {"time,bid,ask\n2026.12.01 01:00:00,1,2\n2026.12.01 02:00:00,3,4\n", 2,
       "2026.12.01 01:00:00|2026.12.01 02:00:00", 0, "",
       "time,bid,ask\n2026.12.01 01:00:00,1,2\n2026.12.01 02:00:00,3,4\n"},
      {"time,bid,ask\r\n2026-12-01 02:00:00,1,2\r\n2026-12-01T03:00:00,3,4\r\n", 2,
       "2026.12.01 02:00:00|2026.12.01 03:00:00", 0, "", "time,bid,ask\n2026.12.01 02:00:00,1,2\n"},
      // No header; a blank line is no row and no skip.
      {"2026-12-01T01:30:00,1,2\n\n12/01/2026 02:00,3,4\n2026.12.01T02:00:00,5,6\n"
       "2026-13-01 02:00:00,7,8\n",
       1, "2026.12.01 01:30:00|2026.12.01 01:30:00", 3,
       "line 3: \"12/01/2026 02:00\" is not a time", "2026.12.01 01:30:00,1,2\n"},
      {"time,bid\n", 0, "", 0, "", "time,bid\n"},
      // A skipped row is quoted up to 40 bytes and its first byte that is
      // not printable ASCII, so a binary file shows nothing of itself.
      {"time,bid\nroot:x:0:0:root:/root:/bin/bash:and-more-of-the-line,1\nab\x01\x02"
       "cd,2\n",
       0, "", 2, "line 2: \"root:x:0:0:root:/root:/bin/bash:and-more...\" is not a time",
       "time,bid\n"},
      {"time,bid\n\x7F"
       "ELF\x02\x01,1\n",
       0, "", 1, "line 2: \"...\" is not a time", "time,bid\n"},
      {"time,bid\nab\x01\x02"
       "cd,2\n",
       0, "", 1, "line 2: \"ab...\" is not a time", "time,bid\n"},
      // A row or a header holding a NUL byte is skipped, so no answer holds one.
      {"time,bid\n2026.12.01 01:00:00,1\0\n2026.12.01 02:00:00,2\n"s, 1,
       "2026.12.01 02:00:00|2026.12.01 02:00:00", 1, "line 2: holds a NUL byte",
       "time,bid\n2026.12.01 02:00:00,2\n"},
      {"ti\0me,bid\n2026.12.01 01:00:00,1\n"s, 1, "2026.12.01 01:00:00|2026.12.01 01:00:00", 1,
       "line 1: holds a NUL byte", "2026.12.01 01:00:00,1\n"},
      // A UTF-8 byte-order mark is no part of the header, nor of a first row.
      {"\xEF\xBB\xBFtime,bid\n2026.12.01 01:00:00,1\n", 1,
       "2026.12.01 01:00:00|2026.12.01 01:00:00", 0, "", "time,bid\n2026.12.01 01:00:00,1\n"},
      {"\xEF\xBB\xBF"
       "2026.12.01 01:00:00,1\r\n2026.12.01 02:00:00,2\r\n",
       2, "2026.12.01 01:00:00|2026.12.01 02:00:00", 0, "",
       "2026.12.01 01:00:00,1\n2026.12.01 02:00:00,2\n"},
      // Old Mac line ends, a CR alone, with a header and without one.
      {"time,bid\r2026.12.01 01:00:00,1\r\r2026.12.01 02:00:00,2\r", 2,
       "2026.12.01 01:00:00|2026.12.01 02:00:00", 0, "",
       "time,bid\n2026.12.01 01:00:00,1\n2026.12.01 02:00:00,2\n"},
      {"\xEF\xBB\xBF"
       "2026.12.01 01:00:00,1\rx,2\r2026.12.01 02:00:00,3",
       2, "2026.12.01 01:00:00|2026.12.01 02:00:00", 1, "line 2: \"x\" is not a time",
       "2026.12.01 01:00:00,1\n2026.12.01 02:00:00,3\n"},
  };
  std::int64_t from = 0, to = 0;
  ASSERT_TRUE(Parse_Time("2026.12.01 01:00:00", &from));
  ASSERT_TRUE(Parse_Time("2026.12.01 03:00:00", &to));
  for (const Case& c : cases) {
    const User_File_Report report = Index_User_File(c.csv).report;
    EXPECT_EQ(report.rows, c.rows) << c.csv;
    if (report.rows != 0) {
      EXPECT_EQ(Format_Time(report.first) + "|" + Format_Time(report.last), c.span) << c.csv;
    }
    EXPECT_EQ(report.skipped, c.skipped) << c.csv;
    EXPECT_EQ(report.first_skip, c.first_skip) << c.csv;
    EXPECT_EQ(Rows_In_Range(Index_User_File(c.csv), from, to, 10), c.served) << c.csv;
  }
  User_File_Report report = Index_User_File(cases[2].csv).report;
  EXPECT_EQ(Describe_User_File("EURUSD_ticks.csv", report),
            "EURUSD_ticks.csv: 1 row, 2026.12.01 01:30:00 to 2026.12.01 01:30:00, 3 skipped "
            "(first: line 3: \"12/01/2026 02:00\" is not a time)");
  report = Index_User_File(cases[3].csv).report;
  EXPECT_EQ(Describe_User_File("EURUSD_60.csv", report), "EURUSD_60.csv: no rows");
}

// UTF-16 text is refused by its byte-order mark, or without one by the NULs
// of its first line; UTF-8 text, with a mark or not, is read.
TEST(UserData, RefusesUtf16Text) {
  const struct {
    std::string csv;
    bool refused;
  } cases[] = {
      {"\xFF\xFEt\0i\0m\0e\0\r\0\n\0"s, true},
      {"\xFE\xFF\0t\0i\0m\0e\0\n"s, true},
      {"t\0i\0m\0e\0,\0b\0\r\0\n\0002\0000\0"s, true},
      {"\0t\0i\0m\0e\0\n\0002"s, true},
      {"\xFF\xFE"s, true},
      {"time,bid\n2026.12.01 01:00:00,1\0\n"s, false},
      {"\xEF\xBB\xBFtime,bid\n", false},
      {"t\n\0", false},
      {"\0", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refused_Text(c.csv), c.refused ? "UTF-16 text (save it as UTF-8)" : "") << c.csv;
  }
}

// A file that cannot be served is noted with its reason and left out, and
// the rest of the folder is served: over the limit of a file, past the total
// (in the order of names, the file that passes it named), UTF-16 text, a
// dangling link. A file unreadable now that the load before served keeps its
// rows, within the total.
TEST(UserData, LoadsTheFolderWithoutTheFilesItCannotServe) {
  // A folder of its own, since other builds of this test may run at once.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("user_data_test_" + std::to_string(std::random_device()()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  const std::string row = "2026.12.01 01:00:00,1\n";  // 22 bytes
  const auto write = [&folder](const std::string& name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
  };
  write("A_60.csv", row);
  write("B_60.csv", row + row + row);  // 66 bytes, over the file limit
  write("C_60.csv", row + row);
  write("D_60.csv", row + row);  // past the total after A and C
  write("E_60.csv", "\xFF\xFEt\0"s);
  std::filesystem::create_symlink(folder / "missing.csv", folder / "GONE_60.csv");
  std::filesystem::create_symlink(folder / "missing.csv", folder / "KEPT_60.csv");
  std::filesystem::create_symlink(folder / "missing.csv", folder / "LOST_60.csv");
  User_Data before;
  before["KEPT_60.csv"] = Index_User_File(row);
  before["LOST_60.csv"] = Index_User_File(row + row);  // more than is left
  const User_Data_Limits limits{50, 100};
  User_Data data;
  std::string error;
  User_Data_Notes notes;
  ASSERT_TRUE(Load_User_Data(folder.string(), before, limits, &data, &error, &notes)) << error;
  std::string served;
  for (const auto& [name, file] : data) served += name + " ";
  EXPECT_EQ(served, "A_60.csv C_60.csv KEPT_60.csv ");
  const std::string gone =
      "a link to " + (folder / "missing.csv").string() + ", which is not there";
  const struct {
    std::string name;
    std::string reason;
    bool kept;
  } expected[] = {
      {"B_60.csv", "66 bytes, over the limit of 50 bytes a file", false},
      {"D_60.csv",
       "44 bytes, past the limit of 100 bytes for all files together (66 bytes taken "
       "by the files before it)",
       false},
      {"E_60.csv", "UTF-16 text (save it as UTF-8)", false},
      {"GONE_60.csv", gone, false},
      {"KEPT_60.csv", gone, true},
      {"LOST_60.csv", gone, false},
  };
  ASSERT_EQ(notes.size(), std::size(expected));
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].name, expected[i].name);
    EXPECT_EQ(notes[i].reason, expected[i].reason) << notes[i].name;
    EXPECT_EQ(notes[i].kept, expected[i].kept) << notes[i].name;
  }
  std::filesystem::remove_all(folder);
}

// The index answers as a scan of the file would: the last rows of the range
// in the file's order, whether or not the file runs by time.
TEST(UserData, ServesTheLastRowsOfTheRangeInTheFilesOrder) {
  struct Case {
    std::string csv;
    std::size_t limit;
    std::string served;  // the rows from 01:00 up to 04:00
  };
  const Case cases[] = {
      {"t\n2026.12.01 00:00,a\n2026.12.01 01:00,b\n2026.12.01 02:00,c\n2026.12.01 03:00,d\n"
       "2026.12.01 04:00,e\n",
       2, "t\n2026.12.01 02:00:00,c\n2026.12.01 03:00:00,d\n"},
      {"2026.12.01 01:00,a\n2026.12.01 01:00,b\n2026.12.01 05:00,c\n", 10,
       "2026.12.01 01:00:00,a\n2026.12.01 01:00:00,b\n"},
      {"2026.12.01 03:00,a\n2026.12.01 00:30,b\n2026.12.01 01:00,c\n2026.12.01 02:00,d\n"
       "2026.12.01 01:00,e\n",
       3, "2026.12.01 01:00:00,c\n2026.12.01 02:00:00,d\n2026.12.01 01:00:00,e\n"},
      {"2026.12.01 03:00,a\n2026.12.01 00:30,b\n2026.12.01 01:00,c\n", 0, ""},
      {"2026.12.01 05:00,a\n2026.12.01 00:30,b\n", 10, ""},
  };
  std::int64_t from = 0, to = 0;
  ASSERT_TRUE(Parse_Time("2026.12.01 01:00:00", &from));
  ASSERT_TRUE(Parse_Time("2026.12.01 04:00:00", &to));
  for (const Case& c : cases) {
    EXPECT_EQ(Rows_In_Range(Index_User_File(c.csv), from, to, c.limit), c.served) << c.csv;
  }
}

// Every accepted form of a row's time is answered as "YYYY.MM.DD HH:MM:SS",
// and the rest of the row as the file wrote it.
TEST(UserData, AnswersEveryTimeFormWithSeconds) {
  const struct {
    const char* time;
    const char* answered;
  } cases[] = {
      {"2026.12.01 11:00:05", "2026.12.01 11:00:05"},
      {"2026.12.01 11:00", "2026.12.01 11:00:00"},
      {"2026.12.01", "2026.12.01 00:00:00"},
      {"2026-12-01 11:00:05", "2026.12.01 11:00:05"},
      {"2026-12-01 11:00", "2026.12.01 11:00:00"},
      {"2026-12-01", "2026.12.01 00:00:00"},
      {"2026-12-01T11:00:05", "2026.12.01 11:00:05"},
      {"2026-12-01T11:00", "2026.12.01 11:00:00"},
  };
  const std::string rest = ",1.10, x ,\"a,b\",,";
  std::int64_t from = 0, to = 0;
  ASSERT_TRUE(Parse_Time("2026.12.01 00:00:00", &from));
  ASSERT_TRUE(Parse_Time("2026.12.02 00:00:00", &to));
  for (const auto& c : cases) {
    const User_File file = Index_User_File(std::string("time,bid\n") + c.time + rest + "\n");
    EXPECT_EQ(Rows_In_Range(file, from, to, 10),
              "time,bid\n" + std::string(c.answered) + rest + "\n")
        << c.time;
  }
}

TEST(UserData, ServesTheRowsOfTheRangeFromTheNamedFileOnly) {
  User_Data data;
  data["EURUSD_60.csv"] = Index_User_File(
      "time,open,high,low,close,volume\r\n"
      "2026.11.30 22:00:00,1,2,0.5,1.5,10\r\n"
      "2026.11.30 23:00:00,1.5,2,1,1.2,11\r\n"
      "2026.12.01 00:00:00,1.2,1.3,1.1,1.25,12\r\n");
  const Answer answer =
      Make_Answer(Default_Server_Path,
                  Bar_Query("EURUSD", 60, "2026.11.30 23:00:00", "2026.12.02 00:00:00"), &data);
  EXPECT_EQ(answer.body,
            "time,open,high,low,close,volume\n2026.11.30 23:00:00,1.5,2,1,1.2,11\n"
            "2026.12.01 00:00:00,1.2,1.3,1.1,1.25,12\n");
  for (const char* symbol : {"GBPUSD", "../EURUSD", "EURUSD_60.csv"}) {
    EXPECT_EQ(
        Make_Answer(Default_Server_Path,
                    Bar_Query(symbol, 60, "2026.11.30 23:00:00", "2026.12.02 00:00:00"), &data)
            .status,
        404)
        << symbol;
  }
}

}  // namespace
