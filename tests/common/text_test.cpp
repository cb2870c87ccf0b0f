#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace {

TEST(TextConversion, NarrowTakesFirstUnitsAndRejectsUnitsAboveFF) {
  struct Case {
    std::u16string text;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {u"EURUSD", 12, "EURUSD"},
      {u"ABCDEFGHIJKLMNO", 12, "ABCDEFGHIJKL"},
      {u"ABCDEFGHIJ", 9, "ABCDEFGHI"},
      {u"", 5, ""},
      {u"caf\u00e9", 5, "caf\xe9"},
      {u"\u00ff\u0001", 5, "\xff\x01"},
      {u"AB\u0416CD", 5, ""},
      {u"AB\u0100", 5, ""},
      // A unit above U+00FF beyond the limit is never looked at.
      {u"ABCDE\u0416", 5, "ABCDE"},
  };
  for (const Case& c : cases) {
    char out[32];
    const std::size_t length = Narrow_Text(c.text.c_str(), c.limit, out);
    EXPECT_EQ(std::string(out), c.expected);
    EXPECT_EQ(length, c.expected.size());
  }
}

TEST(TextConversion, WidenMapsEveryByteToTheSameUnit) {
  const char bytes[] = "a\xe9\x80\xff";
  char16_t out[5];
  Widen_Text(bytes, 4, out);
  EXPECT_EQ(std::u16string(out), u"a\u00e9\u0080\u00ff");
}

}  // namespace
