// Users' own data files: how each is read and reported, and which of its rows
// a query is served.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/server_interface.h"
#include "server/market/civil_time.h"
#include "server/sources/kind_answers.h"
#include "server/sources/user_data.h"
#include "tests/server/sources/bar_query.h"

namespace {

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
