// The CSV line walk both programs share from kit/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/csv_lines.h"

namespace {

TEST(KitCsvLines, LinesLoseTheirLineEndsAndALastLineNeedsNone) {
  struct Case {
    std::string csv;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a,b\nc,d\n", {"a,b", "c,d"}},
      {"a,b\r\nc,d", {"a,b", "c,d"}},
      {"a\n\r\n\nb\r", {"a", "", "", "b"}},
      {"a\rb\r\r\n", {"a\rb\r"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    std::string line;
    while (Next_Csv_Line(c.csv, &at, &line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.csv;
  }
}

}  // namespace
