// The server's calendar: the time forms a query and a data row may take, and
// the times written back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "server/market/civil_time.h"

namespace {

TEST(Calendar, QueriesTakeTheFullTimeFormAndDataRowsTheShortOnesToo) {
  std::int64_t seconds = 0;
  ASSERT_TRUE(Parse_Time("2024.02.29 23:59:58", &seconds));
  EXPECT_EQ(Format_Time(seconds), "2024.02.29 23:59:58");
  EXPECT_EQ(Format_Time_Ms(-1), "1969.12.31 23:59:59.999");
  struct Case {
    const char* text;
    bool query, row;
    const char* read;  // as Format_Time writes it, when read
  };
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
    seconds = -1;
    EXPECT_EQ(Parse_Time(c.text, &seconds), c.query) << c.text;
    if (c.query) {
      EXPECT_EQ(Format_Time(seconds), c.read) << c.text;
    }
    seconds = -1;
    EXPECT_EQ(Parse_Row_Time(c.text, &seconds), c.row) << c.text;
    if (c.row) {
      EXPECT_EQ(Format_Time(seconds), c.read) << c.text;
    }
  }
}

}  // namespace
