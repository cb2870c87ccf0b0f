#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/query_arguments.h"

namespace {

TEST(QueryArguments, EachTextIsCutToItsOwnLimitAndTheNumbersPassAsTheyCame) {
  const std::u16string long_text(Company_Limit + 10, u'a');
  const char16_t* t = long_text.c_str();
  Query_Arguments out;
  ASSERT_TRUE(Convert_Query_Arguments(t, t, -1, t, t, t, t, t, t, 7, t, t, t, 12345, out));
  const struct {
    const char* name;
    const char* text;
    std::size_t limit;
  } fields[] = {
      {"key", out.key, Key_Limit},
      {"symbol", out.symbol, Symbol_Limit},
      {"usertime", out.usertime, Time_Limit},
      {"lastopen", out.lastopen, Time_Limit},
      {"instrument", out.instrument, Instrument_Limit},
      {"lastloaded", out.lastloaded, Time_Limit},
      {"mtgmt", out.mtgmt, Mtgmt_Limit},
      {"ver", out.ver, Ver_Limit},
      {"customstart", out.customstart, Time_Limit},
      {"customend", out.customend, Time_Limit},
      {"company", out.company, Company_Limit},
  };
  for (const auto& field : fields) {
    EXPECT_EQ(std::strlen(field.text), field.limit) << field.name;
  }
  EXPECT_EQ(out.timeframe, -1);
  EXPECT_EQ(out.days, 7);
  EXPECT_EQ(out.account, 12345);
}

}  // namespace
