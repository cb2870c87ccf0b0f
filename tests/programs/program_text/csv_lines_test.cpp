// The CSV line walk and fields both programs share from kit/.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "program_text/csv_lines.h"

namespace {

// Checks how Next_Csv_Line cuts a text into lines and how Csv_Fields cuts a line at its commas.
// The caller holds the walk's position, which starts at 0 and is passed back in until the call
// returns false.
TEST(KitCsvLines, LinesLoseTheirLineEndsAndALastLineNeedsNone) {
  struct Case {
    std::string csv;
    std::vector<std::string> lines;
  };
  // One CR goes with each line end: "a\rb\r\r\n" keeps its inner CR and the first of the last two.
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

TEST(KitCsvLines, FieldsAreWhatStandsBetweenCommas) {
  // There is one field more than there are commas, so ",a," gives three.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {""}},
      {"a", {"a"}},
      {"a,,b c", {"a", "", "b c"}},
      {",a,", {"", "a", ""}},
  };
  for (const auto& [line, fields] : cases) EXPECT_EQ(Csv_Fields(line), fields) << line;
}

}  // namespace
