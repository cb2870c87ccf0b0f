// The reading of a peer's lines: whole lines, over-long ones either way,
// every split of the same bytes into receives, and the carriage return.
#include "server/protocol/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pieces = std::vector<std::pair<Line_Piece, std::string>>;

Pieces Read_All(Line_Reader& reader, const std::vector<std::string>& receives) {
  Pieces pieces;
  for (const std::string& bytes : receives) {
    Feed_Lines(reader, bytes.data(), bytes.size(), [&](Line_Piece piece, const std::string& text) {
      pieces.emplace_back(piece, text);
      return true;
    });
  }
  return pieces;
}

constexpr Line_Piece Whole = Line_Piece::Whole;
constexpr Line_Piece Over = Line_Piece::Over_Long;

TEST(LineReader, HandsOnWholeLinesAndOverLongOnesWhateverTheReceives) {
  struct Case {
    std::string bytes;
    Over_Long_Rest rest;
    Pieces pieces;
    std::string held;  // after the last byte
  };
  // A limit of 4: a line of four bytes is whole, one of five is not.
  const Case cases[] = {
      {"ab\ncd\r\n", Over_Long_Rest::Dropped, {{Whole, "ab"}, {Whole, "cd"}}, ""},
      {"\n\nab", Over_Long_Rest::Dropped, {{Whole, ""}, {Whole, ""}}, "ab"},
      {"abcd\nabcde\n", Over_Long_Rest::Dropped, {{Whole, "abcd"}, {Over, "abcde"}}, ""},
      {"abcdefghij\nok\n", Over_Long_Rest::Dropped, {{Over, "abcde"}, {Whole, "ok"}}, ""},
      {"abcdefgh", Over_Long_Rest::Dropped, {{Over, "abcde"}}, ""},
      {"abcdefghij\nok\n",
       Over_Long_Rest::Read_On,
       {{Over, "abcde"}, {Over, "fghij"}, {Whole, ""}, {Whole, "ok"}},
       ""},
      {"abcdefg\n", Over_Long_Rest::Read_On, {{Over, "abcde"}, {Whole, "fg"}}, ""},
      {"abcdefgh", Over_Long_Rest::Read_On, {{Over, "abcde"}}, "fgh"},
  };
  for (const Case& c : cases) {
    // The same bytes in one receive, a byte a receive, and cut at each place.
    std::vector<std::vector<std::string>> splits = {{c.bytes}, {}};
    for (char byte : c.bytes) splits[1].emplace_back(1, byte);
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      splits.push_back({c.bytes.substr(0, cut), c.bytes.substr(cut)});
    }
    for (const auto& receives : splits) {
      Line_Reader reader(4, c.rest);
      EXPECT_EQ(Read_All(reader, receives), c.pieces) << c.bytes << " in " << receives.size();
      EXPECT_EQ(reader.held, c.held) << c.bytes << " in " << receives.size();
    }
  }
}

TEST(LineReader, TakesOffACarriageReturnBeforeTheLineFeedAndSaysSo) {
  struct Case {
    std::string bytes;
    Pieces pieces;
    bool carriage_return;  // after the last whole line
  };
  // A limit of 4, which the carriage return counts towards.
  const Case cases[] = {
      {"cd\r\n", {{Whole, "cd"}}, true},
      {"\r\n", {{Whole, ""}}, true},
      {"c\rd\n", {{Whole, "c\rd"}}, false},
      {"cd\r\r\n", {{Whole, "cd\r"}}, true},
      {"cd\r\nab\n", {{Whole, "cd"}, {Whole, "ab"}}, false},
      {"abcd\r\n", {{Over, "abcd\r"}, {Whole, ""}}, false},
  };
  for (const Case& c : cases) {
    Line_Reader reader(4, Over_Long_Rest::Read_On);
    EXPECT_EQ(Read_All(reader, {c.bytes}), c.pieces) << c.bytes;
    EXPECT_EQ(reader.carriage_return, c.carriage_return) << c.bytes;
  }
}

TEST(LineReader, StopsWhereTheTakerSaysAndReadsNoFurther) {
  Line_Reader reader(8, Over_Long_Rest::Dropped);
  const std::string bytes = "one\ntwo\nthree";
  std::vector<std::string> taken;
  Feed_Lines(reader, bytes.data(), bytes.size(), [&](Line_Piece, const std::string& text) {
    taken.push_back(text);
    return taken.size() < 1;
  });
  EXPECT_EQ(taken, std::vector<std::string>{"one"});
  EXPECT_EQ(reader.held, "");
}

}  // namespace
