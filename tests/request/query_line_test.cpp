#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "request/query_line.h"

namespace {

std::string Encode(const std::string& text) {
  std::string out(3 * text.size() + 1, '?');
  Url_Encode(text.c_str(), out.data());
  return out.c_str();
}

TEST(QueryLine, UrlEncodeLetsOnlyLettersAndDigitsPass) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"EURUSD", "EURUSD"},   {"EUR/USD", "EUR%2FUSD"},
      {"2.1", "2%2E1"},       {"Two Words", "Two%20Words"},
      {"caf\xe9", "caf%E9"},  {"-_.~+", "%2D%5F%2E%7E%2B"},
      {"\x01\xff", "%01%FF"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.text), c.expected) << c.text;
}

TEST(QueryLine, ServerPathFollowsTheKindLetter) {
  const struct {
    const char* key;
    const char* path;
  } cases[] = {
      {"ABCV", "/mt5/orvantaostrel.php"},  {"ABCD", "/mt5/orvantabramin.php"},
      {"ABCA", "/mt5/orvantaq.php"},       {"ABCB", "/mt5/orvantaj.php"},
      {"ABCP", "/mt5/orvantaks.php"},      {"ABCC", "/mt5/orvantalurm.php"},
      {"ABCW", "/mt5/orvantatesk.php"},    {"ABCI1234", "/mt5/orvantacalvetor.php"},
      {"ABCT", "/mt5/orvantawendrol.php"}, {"ABCG", "/mt5/orvantafostrum.php"},
      {"ABCR", "/mt5/orvantapilgorn.php"}, {"ABCd", "/mt5/orvantaostrel.php"},
      {"ABCX", "/mt5/orvantaostrel.php"},  {"ABC", "/mt5/orvantaostrel.php"},
      {"AB", "/mt5/orvantaostrel.php"},    {"", "/mt5/orvantaostrel.php"},
  };
  for (const auto& c : cases) EXPECT_STREQ(Server_Path_For(c.key), c.path) << c.key;
}

TEST(QueryLine, FormatsEveryFieldInOrder) {
  const Query_Arguments arguments{
      "ABCD1234", "EUR/USD", -1,      "2026.12.01 10:00:00", "x", "EURUSD", "y", "2", "2.1", 7,
      "s",        "e",       "My Co", -2147483647 - 1};
  char line[Query_Line_Capacity];
  ASSERT_TRUE(Build_Query_Line(arguments, line));
  EXPECT_STREQ(line,
               "/mt5/orvantabramin.php?symbol=EUR%2FUSD&timeframe=-1"
               "&usertime=2026%2E12%2E01%2010%3A00%3A00&lastopen=x&instrument=EURUSD"
               "&lastloaded=y&mtgmt=2&orvanta=2.0&ver=2%2E1&days=7&customstart=s&customend=e"
               "&company=My%20Co&account=-2147483648");
}

TEST(QueryLine, LongestLineFitsItsBuffer) {
  const int low = -2147483647 - 1;
  Query_Arguments arguments{"ABCI", "", low, "", "", "", "", "", "", low, "", "", "", low};
  // Every text at its limit, of a character that is encoded.
  const struct {
    char* text;
    std::size_t limit;
  } fields[] = {{arguments.symbol, Symbol_Limit},   {arguments.usertime, Time_Limit},
                {arguments.lastopen, Time_Limit},   {arguments.instrument, Instrument_Limit},
                {arguments.lastloaded, Time_Limit}, {arguments.mtgmt, Mtgmt_Limit},
                {arguments.ver, Ver_Limit},         {arguments.customstart, Time_Limit},
                {arguments.customend, Time_Limit},  {arguments.company, Company_Limit}};
  for (const auto& field : fields) {
    std::memset(field.text, '.', field.limit);
    field.text[field.limit] = '\0';
  }
  char line[Query_Line_Capacity];
  ASSERT_TRUE(Build_Query_Line(arguments, line));
  EXPECT_EQ(std::string(line).size(), 963u);
}

}  // namespace
