// The stream command's table, fitted to the console's width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/stream_table.h"

namespace {

TEST(StreamTable, EveryLineFitsTheConsoleWithAColumnToSpare) {
  const std::vector<Table_Row> rows = {
      {"ORVT0001", 12, "0.3 s", "EURUSD,2026.12.01 10:00:00,1.10001,1.10003"},
      {"ORVT0002", 0, "-", ""},
      {"ORVT0003", 1, "1.0 s", "a\tb\r\xc3\xa9\xc3\xa9\xc3\xa9"},
  };
  struct Case {
    int width;
    std::size_t columns;  // the most a line may take
  };
  const Case cases[] = {{80, 79}, {0, 79}, {-1, 79}, {40, 39}, {31, 30}, {10, 9}, {1, 0}};
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Table_Lines("1.5 s of 10 s", rows, c.width);
    ASSERT_EQ(lines.size(), rows.size() + 2) << c.width;
    for (const std::string& line : lines) {
      std::size_t columns = 0;
      for (const char byte : line) {
        columns += (static_cast<unsigned char>(byte) & 0xc0) != 0x80;
        EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << c.width;
      }
      EXPECT_LE(columns, c.columns) << line;
    }
  }
  const std::vector<std::string> wide = Table_Lines("s", rows, 200);
  EXPECT_EQ(wide[2], "ORVT0001       12   0.3 s  EURUSD,2026.12.01 10:00:00,1.10001,1.10003");
  EXPECT_EQ(wide[4], "ORVT0003        1   1.0 s  a b \xc3\xa9\xc3\xa9\xc3\xa9");
  EXPECT_EQ(Table_Lines("s", rows, 31)[4], "ORVT0003        1   1.0 s  a b");
  EXPECT_EQ(Table_Lines("s", rows, 33)[4], "ORVT0003        1   1.0 s  a b \xc3\xa9");
}

// A last line longer than its room loses its middle, so the newest prices at
// its end stay in sight; one that fits, or a room too small to cut a middle
// from, is cut at its end as before.
TEST(StreamTable, ALongLastLineKeepsItsEnd) {
  const std::vector<Table_Row> rows = {
      {"EURTICK1", 3, "0.1 s", "EURTICK1,2026.12.16 18:08:42.566,EURUSD,1.00926,1.00941"}};
  struct Case {
    int width;
    std::string row;
  };
  const Case cases[] = {
      {80, "EURTICK1        3   0.1 s  EURTICK1,2026.12.~8:08:42.566,EURUSD,1.00926,1.00941"},
      {84, "EURTICK1        3   0.1 s  EURTICK1,2026.12.16 18:08:42.566,EURUSD,1.00926,1.00941"},
      {38, "EURTICK1        3   0.1 s  EURTICK1,2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Table_Lines("s", rows, c.width)[2], c.row) << c.width;
}

}  // namespace
