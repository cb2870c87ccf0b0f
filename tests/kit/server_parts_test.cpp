// The reference server's pure parts: what it reads from clients and what it
// answers, without a socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/server_interface.h"
#include "kit/csv_lines.h"
#include "server/market/civil_time.h"
#include "server/market/price_path.h"
#include "server/protocol/http_request.h"
#include "server/protocol/subscription_line.h"
#include "server/sources/kind_answers.h"
#include "server/sources/recording.h"
#include "server/sources/stream_lines.h"
#include "server/sources/user_data.h"

namespace {

// Hands literal requests, subscription lines, CSV texts and recording entries to the server's
// functions and compares what they return. Most data tests go through Make_Answer, which takes a
// path, a map of query values and an optional set of indexed user files; Bar_Query builds the map
// for bars, and Lines_Of and Fields_Of split the body that comes back. With a null set the rows
// are synthetic, and with a set they come from the file that fits the query. The recording tests
// join written entries into one text and read it back, whole, damaged or cut short.
std::vector<std::string> Lines_Of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Text that ends with a newline gives no empty last line, so the size of the result is the
  // header plus the rows.
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    // A last line without a newline must stop here: npos + 1 wraps to 0 and would start the walk
    // again from the beginning.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The range asked for is start up to but not including end. The fixed usertime does not widen or
// move it: a query for the year 2025 still ends with the last minute of 2025.
Query_Values Bar_Query(const std::string& symbol, int timeframe, const std::string& start,
                       const std::string& end) {
  return {{"symbol", symbol},
          {"timeframe", std::to_string(timeframe)},
          {"usertime", "2026.12.01 00:00:00"},
          {"customstart", start},
          {"customend", end}};
}

TEST(RequestHead, ReadsGoodRequestsAndRefusesBadOnes) {
  struct Case {
    std::string head;
    Request_Verdict verdict;
    std::string path, query;
  };
  // A POST that is otherwise well formed gets a verdict of its own. A missing or unsupported
  // version, a target without its leading slash, a blank or control character in the target and a
  // header line without a colon are all Malformed.
  const Case cases[] = {
      {"GET /mt5/orvantaq.php?symbol=EURUSD HTTP/1.0\r\nHost: x\r\n\r\n", Request_Verdict::Good,
       "/mt5/orvantaq.php", "symbol=EURUSD"},
      {"GET /a HTTP/1.1\r\n\r\n", Request_Verdict::Good, "/a", ""},
      {"POST /a HTTP/1.0\r\n\r\n", Request_Verdict::Wrong_Method, "", ""},
      {"GET /a\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET /a HTTP/2.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET a HTTP/1.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET /a b HTTP/1.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET /a HTTP/1.0\r\nno colon here\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {std::string("GET /a\x01 HTTP/1.0\r\n\r\n"), Request_Verdict::Malformed, "", ""},
  };
  for (const Case& c : cases) {
    Http_Request request;
    EXPECT_EQ(Parse_Request_Head(c.head, &request), c.verdict) << c.head;
    // Path and query are compared for good requests only; the empty strings in the other rows are
    // fillers.
    if (c.verdict != Request_Verdict::Good) continue;
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.query, c.query);
  }
}

TEST(RequestHead, DecodesTheLibrarysEncodingAndRefusesBrokenEscapesAndControlCharacters) {
  Query_Values values;
  std::string reason;
  // Only percent escapes are decoded: a plus stays a plus, and %E9 becomes the single byte E9 with
  // no change of character set.
  ASSERT_EQ(Decode_Query("symbol=EUR%2FUSD&usertime=2026%2E12%2E01%2000%3A00&company=A+B%E9",
                         &values, &reason),
            Query_Verdict::Good);
  EXPECT_EQ(values["symbol"], "EUR/USD");
  EXPECT_EQ(values["usertime"], "2026.12.01 00:00");
  EXPECT_EQ(values["company"], "A+B\xE9");
  struct Case {
    const char* query;
    Query_Verdict verdict;
    const char* reason;
  };
  // A broken escape anywhere outranks a control character, even one that comes earlier, as the
  // last row shows. Among control characters the first field at fault is named, and one inside a
  // field's name is written out as \x0D, so the reason itself stays printable.
  const Case cases[] = {
      {"a=%4", Query_Verdict::Broken_Escape, "malformed percent escape"},
      {"a=%zz", Query_Verdict::Broken_Escape, "malformed percent escape"},
      {"a=%", Query_Verdict::Broken_Escape, "malformed percent escape"},
      {"%G1=b", Query_Verdict::Broken_Escape, "malformed percent escape"},
      {"symbol=EUR%00USD", Query_Verdict::Control_Character, "control character in symbol"},
      {"a=1&symbol=EUR%0A", Query_Verdict::Control_Character, "control character in symbol"},
      {"company=%7F&symbol=%09", Query_Verdict::Control_Character, "control character in company"},
      {"ab%0D=1", Query_Verdict::Control_Character, "control character in ab\\x0D"},
      {"symbol=%0A&a=%zz", Query_Verdict::Broken_Escape, "malformed percent escape"},
  };
  for (const Case& c : cases) {
    // Without this a reason left by the row before could pass for this row's.
    reason.clear();
    EXPECT_EQ(Decode_Query(c.query, &values, &reason), c.verdict) << c.query;
    EXPECT_EQ(reason, c.reason) << c.query;
  }
}

TEST(SubscriptionLine, ReadsWhatTheLibrarySendsAndNothingElse) {
  struct Case {
    std::string line;
    bool good;
    std::string instrument;
    int timeframe;
    std::string key;
  };
  // The key and the timeframe are the last two fields, so an instrument may hold colons:
  // TICKER:A:B:5:K is instrument A:B, timeframe 5, key K. The timeframe is plain decimal digits
  // with at most a minus sign in front, so blanks, a plus and 0x10 are refused. The range matters
  // too: -43200 is taken and 43201 is not. One carriage return at the end of the line is dropped.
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
    // A refused line has no subscription to compare or to stream.
    if (!c.good) continue;
    EXPECT_EQ(subscription.instrument, c.instrument);
    EXPECT_EQ(subscription.timeframe, c.timeframe);
    EXPECT_EQ(subscription.key, c.key);
    // Every line sent for it begins with its key, so the library files it there.
    for (int timeframe : {0, 60}) {
      // Both the tick form, 0, and a bar form, 60, are tried, whatever timeframe the line itself
      // asked for.
      subscription.timeframe = timeframe;
      // Searching backwards from position 0 can match only at the very start, so a result of 0
      // means the line begins with the key and a comma.
      EXPECT_EQ(Stream_Line(subscription, 1796000000123).rfind(c.key + ",", 0), 0u);
    }
  }
}

TEST(Calendar, QueriesTakeTheFullTimeFormAndDataRowsTheShortOnesToo) {
  std::int64_t seconds = 0;
  ASSERT_TRUE(Parse_Time("2024.02.29 23:59:58", &seconds));
  EXPECT_EQ(Format_Time(seconds), "2024.02.29 23:59:58");
  // A time before 1970 must round down, not towards zero: -1 ms is second -1 with 999 ms, not
  // second 0 with -1 ms.
  EXPECT_EQ(Format_Time_Ms(-1), "1969.12.31 23:59:59.999");
  struct Case {
    const char* text;
    bool query, row;
    const char* read;  // as Format_Time writes it, when read
  };
  // The query column stands for Parse_Time and the row column for Parse_Row_Time, which also takes
  // a bare date as midnight and a time without seconds as second 0. Neither takes a day missing
  // from the calendar, such as 2023.02.29, a seconds field of one digit or a blank in front.
  const Case cases[] = {
      {"1970.01.01 00:00:00", true, true, "1970.01.01 00:00:00"},
      {"2000.01.31", false, true, "2000.01.31 00:00:00"},
      {"2026.12.01 10:30", false, true, "2026.12.01 10:30:00"},
      {"2023.02.29 00:00:00", false, false, ""},
      {"2026.13.01", false, false, ""},
      {"2026.12.01 24:00", false, false, ""},
      {"2026.12.01 10:00:0", false, false, ""},
      {"2026.12.01 10:00:60", false, false, ""},
      {"2026.12.01T10:00:00", false, false, ""},
      {"2026-12-01", false, false, ""},
      {" 2026.12.01 10:00:00", false, false, ""},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    // The value -1 formats as the last second of 1969, which no row expects, so a parser that
    // returns true without writing its result fails. A start of 0 would hide that in the 1970 row.
    seconds = -1;
    EXPECT_EQ(Parse_Time(c.text, &seconds), c.query) << c.text;
    if (c.query) {
      EXPECT_EQ(Format_Time(seconds), c.read) << c.text;
    }
    // Reset again, or the second parser could pass on what the first one wrote.
    seconds = -1;
    EXPECT_EQ(Parse_Row_Time(c.text, &seconds), c.row) << c.text;
    if (c.row) {
      EXPECT_EQ(Format_Time(seconds), c.read) << c.text;
    }
  }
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
  EXPECT_EQ(Csv_Fields(lines.back())[0], "2025.12.31 23:59:00");
  const std::string ticks = Ticks_Csv("EURUSD", 0, 1796000000);
  EXPECT_EQ(Lines_Of(ticks).size(), 1 + Tick_Limit);
}

TEST(SyntheticData, EveryServerPathAnswersAndOthersAreUnknown) {
  // One set of values serves every path, so it holds the fields that any of them needs. 2026.11.01
  // is a Sunday, and under the fx calendar the one four-hour bar with trading in it starts at
  // 20:00 and takes in the 22:00 open. That bar is enough for the two lines asked for below.
  Query_Values values = Bar_Query("XAUUSD", 240, "2026.11.01 00:00:00", "2026.11.02 00:00:00");
  values["days"] = "3";
  values["account"] = "1001";
  values["company"] = "Demo Broker";
  for (const Server_Path& server_path : Server_Paths) {
    const Answer answer = Make_Answer(server_path.path, values, nullptr);
    EXPECT_EQ(answer.status, 200) << server_path.path << ": " << answer.body;
    EXPECT_GE(Lines_Of(answer.body).size(), 2u) << server_path.path;
  }
  EXPECT_EQ(Make_Answer("/mt5/other.php", values, nullptr).status, 404);
  EXPECT_EQ(Make_Answer("/index.html", values, nullptr).status, 404);
  // Unusable fields get a reason, not made-up data.
  values["timeframe"] = "0";
  // A known path with an unusable field is a 400, in contrast to the 404 for an unknown path.
  EXPECT_EQ(Make_Answer(Default_Server_Path, values, nullptr).status, 400);
  values.erase("symbol");
  EXPECT_EQ(Make_Answer("/mt5/orvantaq.php", values, nullptr).status, 400);
}

TEST(IndexPage, ListsEveryServerPathWithItsKindAsPlainText) {
  const Answer answer = Make_Answer("/", {}, nullptr);
  EXPECT_EQ(answer.status, 200);
  for (const Server_Path& server_path : Server_Paths) {
    // The blanks after the path are part of the search, so a longer path that merely begins with
    // this one does not count as a match.
    EXPECT_NE(answer.body.find(std::string(1, server_path.kind) + "  " + server_path.path + "  "),
              std::string::npos)
        << server_path.path;
  }
  EXPECT_NE(answer.body.find("Example"), std::string::npos);
  // The content type is looked for in the whole HTTP text, because the body alone carries no
  // headers.
  EXPECT_NE(Http_Answer_Text(answer).find("Content-Type: text/plain\r\n"), std::string::npos);
}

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
    const User_File_Report report = Report_User_File(c.csv);
    EXPECT_EQ(report.rows, c.rows) << c.csv;
    if (report.rows != 0) {
      EXPECT_EQ(Format_Time(report.first) + "|" + Format_Time(report.last), c.span) << c.csv;
    }
    EXPECT_EQ(report.skipped, c.skipped) << c.csv;
    EXPECT_EQ(report.first_skip, c.first_skip) << c.csv;
    EXPECT_EQ(Rows_In_Range(c.csv, from, to, 10), c.served) << c.csv;
  }
  User_File_Report report = Report_User_File(cases[2].csv);
  EXPECT_EQ(Describe_User_File("EURUSD_ticks.csv", report),
            "EURUSD_ticks.csv: 1 row, 2026.12.01 01:30:00 to 2026.12.01 01:30:00, 3 skipped "
            "(first: line 3: \"12/01/2026 02:00\" is not a time)");
  report = Report_User_File(cases[3].csv);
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
  // In the first file b, c and d are in range and a limit of 2 keeps c and d. The third is out of
  // order: a, c, d and e are in range, and a limit of 3 drops a because it stands first in the
  // file, although its time is the latest. Rows with equal times are all kept. When nothing is
  // served from a file without a header, the result is empty text.
  const Case cases[] = {
      {"t\n2026.12.01 00:00,a\n2026.12.01 01:00,b\n2026.12.01 02:00,c\n2026.12.01 03:00,d\n"
       "2026.12.01 04:00,e\n",
       2, "t\n2026.12.01 02:00,c\n2026.12.01 03:00,d\n"},
      {"2026.12.01 01:00,a\n2026.12.01 01:00,b\n2026.12.01 05:00,c\n", 10,
       "2026.12.01 01:00,a\n2026.12.01 01:00,b\n"},
      {"2026.12.01 03:00,a\n2026.12.01 00:30,b\n2026.12.01 01:00,c\n2026.12.01 02:00,d\n"
       "2026.12.01 01:00,e\n",
       3, "2026.12.01 01:00,c\n2026.12.01 02:00,d\n2026.12.01 01:00,e\n"},
      {"2026.12.01 03:00,a\n2026.12.01 00:30,b\n2026.12.01 01:00,c\n", 0, ""},
      {"2026.12.01 05:00,a\n2026.12.01 00:30,b\n", 10, ""},
  };
  std::int64_t from = 0, to = 0;
  ASSERT_TRUE(Parse_Time("2026.12.01 01:00:00", &from));
  ASSERT_TRUE(Parse_Time("2026.12.01 04:00:00", &to));
  for (const Case& c : cases) {
    EXPECT_EQ(Rows_In_Range(c.csv, from, to, c.limit), c.served) << c.csv;
  }
}

TEST(UserData, ServesTheRowsOfTheRangeFromTheNamedFileOnly) {
  User_Data data;
  // The key is the symbol, an underscore and the timeframe in minutes, which is how the query for
  // EURUSD and 60 finds it. The 22:00 row lies before the range and must not be served.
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
  // Once user files are given, a symbol without a file gets a 404 and not synthetic prices. A
  // symbol holding a path or a whole file name must not reach the EURUSD file either.
  for (const char* symbol : {"GBPUSD", "../EURUSD", "EURUSD_60.csv"}) {
    EXPECT_EQ(
        Make_Answer(Default_Server_Path,
                    Bar_Query(symbol, 60, "2026.11.30 23:00:00", "2026.12.02 00:00:00"), &data)
            .status,
        404)
        << symbol;
  }
}

TEST(RecordingFiles, ReadBackWhatWasWrittenAndRefuseDamage) {
  // The answer has a line that looks like the start of another entry, so the reader has to go by
  // the stored length and not search for the next ANSWER.
  const std::string answer = "HTTP/1.0 200 OK\r\n\r\nline one\nANSWER 3 /x\nline three\n";
  const std::string subscription = "TICKER:EURUSD:0:ORVT0001";
  Recording recording;
  std::size_t torn = 0;
  // The path /a?b=1 is written twice and the later entry wins. An empty answer is a valid entry,
  // not a missing one.
  ASSERT_TRUE(Read_Answers(
      Answer_Entry("/a?b=1", "old") + Answer_Entry("/a?b=1", answer) + Answer_Entry("/c", ""),
      &recording, &torn));
  EXPECT_EQ(recording.answers["/a?b=1"], answer);
  EXPECT_EQ(recording.answers["/c"], "");
  EXPECT_EQ(torn, 0u);
  // A second start entry for the same subscription discards the lines before it, so stale is gone.
  // The remaining two are written as 200 and then 100 and must come back ordered by offset. The
  // tab in the line's text survives, although tabs also separate the fields of an entry.
  ASSERT_TRUE(Read_Lines(Start_Entry(subscription) + Line_Entry(subscription, 5, "stale") +
                             Start_Entry(subscription) + Line_Entry(subscription, 200, "b\tc") +
                             Line_Entry(subscription, 100, "a"),
                         &recording, &torn));
  EXPECT_EQ(torn, 0u);
  // Stops the test on a wrong count, because the checks below index both elements.
  ASSERT_EQ(recording.lines[subscription].size(), 2u);
  EXPECT_EQ(recording.lines[subscription][0].line, "a");
  EXPECT_EQ(recording.lines[subscription][1].offset_ms, 200);
  EXPECT_EQ(recording.lines[subscription][1].line, "b\tc");

  // The first damaged text has x where the entry's closing newline belongs, with more data after
  // it. All the bytes are there but wrong, so it must be refused and not taken for an entry cut
  // short. The others have a length that is no number or is far too large, a misspelt keyword, or
  // no entry at all.
  const std::string entry = Answer_Entry("/a", answer);
  for (const std::string& damaged :
       std::vector<std::string>{entry.substr(0, entry.size() - 1) + "x" + entry, "ANSWER x /a\n\n",
                                "ANSWER 99999999999 /a\n", "ANSWEX 1 /a\nx\n", "junk"}) {
    Recording ignored;
    EXPECT_FALSE(Read_Answers(damaged, &ignored, &torn)) << damaged;
  }
  Recording ignored;
  // The offset must be a number, so a word in its place makes the whole text unreadable.
  EXPECT_FALSE(Read_Lines("LINE\tsoon\t" + subscription + "\tx\n", &ignored, &torn));
}

TEST(RecordingFiles, AnEntryCutOffAnywhereLeavesTheWholeOnesBeforeIt) {
  const std::string subscription = "TICKER:EURUSD:0:ORVT0001";
  const std::string answers[] = {Answer_Entry("/a", "HTTP/1.0 200 OK\r\n\r\nx\n"),
                                 Answer_Entry("/b", ""), Answer_Entry("/c", "1\n2\n")};
  const std::string lines[] = {Start_Entry(subscription), Line_Entry(subscription, 5, "K,1"),
                               Line_Entry(subscription, 9, "K,2")};
  // Lets one loop test both formats: the three entries, the function that reads them, and a count
  // of the whole entries it found.
  struct File {
    const std::string* entries;
    bool (*read)(const std::string&, Recording*, std::size_t*);
    std::size_t (*count)(const Recording&);
  };
  // The start entry adds no line but does create the subscription's list, hence the 1 added to the
  // number of lines. With no subscription read yet, the count is 0.
  const File files[] = {
      {answers, Read_Answers, [](const Recording& r) { return r.answers.size(); }},
      {lines, Read_Lines,
       [](const Recording& r) { return r.lines.empty() ? 0 : r.lines.begin()->second.size() + 1; }},
  };
  for (const File& file : files) {
    std::string text;
    std::vector<std::size_t> ends;  // where each whole entry ends
    // Appends the entry and records the new length of the text, which is where that entry ends.
    for (int i = 0; i < 3; ++i) ends.push_back((text += file.entries[i]).size());
    // Includes both extremes, the empty text and the complete one; each must read without a
    // refusal.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      std::size_t whole = 0;
      while (whole < ends.size() && ends[whole] <= cut) ++whole;
      Recording recording;
      // Starts at something other than 0, so a reader that fails to write the count when nothing
      // is torn is caught.
      std::size_t torn = 99;
      ASSERT_TRUE(file.read(text.substr(0, cut), &recording, &torn)) << cut;
      EXPECT_EQ(file.count(recording), whole) << text.substr(0, cut);
      // The torn bytes are those after the last whole entry. With entries ending at 10, 20 and 30,
      // a cut at 23 leaves two whole entries and 3 torn bytes; before the first end, all the bytes
      // are torn.
      EXPECT_EQ(torn, cut - (whole == 0 ? 0 : ends[whole - 1])) << text.substr(0, cut);
    }
  }
}

TEST(RecordingFiles, HoldNoAccountValueAndMatchAQueryByItsMaskedLine) {
  struct Case {
    std::string line, masked;
  };
  // Only a field named exactly account is masked, wherever it stands, so myaccount keeps its
  // value. An empty value is masked like a filled one.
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
    // Answer_Entry is given the clear line on purpose: it has to do the masking itself before
    // anything is written.
    const std::string entry = Answer_Entry(c.line, answer);
    EXPECT_EQ(entry.find("1001"), std::string::npos) << entry;
    // Replay masks the incoming line; a recording stored with clear values
    // is read back masked, so it matches as well.
    for (const std::string& stored :
         {entry, "ANSWER " + std::to_string(answer.size()) + " " + c.line + "\n" + answer + "\n"}) {
      Recording recording;
      std::size_t torn = 0;
      ASSERT_TRUE(Read_Answers(stored, &recording, &torn)) << stored;
      // Uses count because operator[] would insert the missing key and so hide a failed match.
      EXPECT_EQ(recording.answers.count(Mask_Account(c.line)), 1u) << stored;
    }
  }
}

}  // namespace
