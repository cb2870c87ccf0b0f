#include <gtest/gtest.h>

#include <string>

#include "request/http_answer.h"

namespace {

TEST(HttpAnswer, BodyFollowsTheFirstBlankLine) {
  const struct {
    std::string answer;
    const char* body;  // null: no body
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nServer: x\r\n\r\nA;B\n", "A;B\n"},
      {"HTTP/1.0 404 Not Found\r\n\r\nmissing", "missing"},
      {"HTTP/1.0 200 OK\r\n\r\nA\r\n\r\nB", "A\r\n\r\nB"},
      {"HTTP/1.0 200 OK\r\n\r\n", nullptr},
      {"HTTP/1.0 200 OK\r\nServer: x\r\n", nullptr},
      {"HTTP/1.0 200 OK\n\nbody", nullptr},
      {"", nullptr},
      {std::string("HTTP/1.0 200 OK\r\n\r\nab\0cd", 25), "ab"},
      {std::string("HTTP/1.0 200 OK\r\n\r\n\0cd", 23), nullptr},
      {std::string("HTTP/1.0 200\0\r\n\r\nbody", 21), nullptr},
      {std::string("HTTP/1.0 200 OK\r\n\r\0\n", 20), nullptr},
      {"\r\n\r\nX", "X"},
  };
  for (const auto& c : cases) {
    std::size_t offset = 0, length = 0;
    const bool found = Answer_Body(c.answer.data(), c.answer.size(), &offset, &length);
    if (c.body == nullptr) {
      EXPECT_FALSE(found) << c.answer;
    } else {
      ASSERT_TRUE(found) << c.answer;
      EXPECT_EQ(c.answer.substr(offset, length), c.body);
    }
  }
}

// Each answer is fed whole, then fed again one byte at a time, since a header
// may arrive in pieces: both give the same framing, found once the blank
// line is there and not before.
TEST(HttpAnswer, ContentLengthFramesTheBody) {
  using namespace std::string_literals;
  constexpr std::size_t None = 0;  // the body length of every framing but Framed
  const std::string over_limit = std::to_string(Answer_Limit);
  const struct {
    std::string answer;
    Answer_Framing framing;
    std::size_t body_length;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nA;B\n", Answer_Framing::Framed, 4},
      {"HTTP/1.0 200 OK\r\ncontent-length:4\r\n\r\n", Answer_Framing::Framed, 4},
      {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH: \t 12 \t\r\n\r\n", Answer_Framing::Framed, 12},
      {"HTTP/1.0 200 OK\r\nA: b\r\nContent-Length: 0\r\nC: d\r\n\r\n", Answer_Framing::Framed, 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 007\r\n\r\n", Answer_Framing::Framed, 7},
      // The same value twice frames; values that disagree cannot be trusted.
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 03\r\n\r\n", Answer_Framing::Framed,
       3},
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n",
       Answer_Framing::Conflicting, None},
      {"HTTP/1.0 200 OK\r\nContent-Length: x\r\nContent-Length: 4\r\n\r\n",
       Answer_Framing::Conflicting, None},
      // Without a plain number the body runs to the close.
      {"HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody", Answer_Framing::To_Close, None},
      {"HTTP/1.0 200 OK\r\nContent-Length: 4x\r\n\r\n", Answer_Framing::To_Close, None},
      {"HTTP/1.0 200 OK\r\nContent-Length: -4\r\n\r\n", Answer_Framing::To_Close, None},
      {"HTTP/1.0 200 OK\r\nContent-Length: +4\r\n\r\n", Answer_Framing::To_Close, None},
      {"HTTP/1.0 200 OK\r\nContent-Length: 4 4\r\n\r\n", Answer_Framing::To_Close, None},
      {"HTTP/1.0 200 OK\r\nContent-Length:\r\n\r\n", Answer_Framing::To_Close, None},
      {"HTTP/1.0 200 OK\r\nContent-Length : 4\r\n\r\n", Answer_Framing::To_Close, None},
      {"HTTP/1.0 200 OK\r\nX-Content-Length: 4\r\n\r\n", Answer_Framing::To_Close, None},
      {"HTTP/1.0 200 OK\r\nContent-Lengths: 4\r\n\r\n", Answer_Framing::To_Close, None},
      // The status line is no field, and the body's lines are none either.
      {"Content-Length: 4\r\n\r\nbody", Answer_Framing::To_Close, None},
      {"HTTP/1.0 200 OK\r\n\r\nContent-Length: 4\r\n\r\n", Answer_Framing::To_Close, None},
      // A NUL ends the text before the header does.
      {"HTTP/1.0 200 OK\r\nContent-Length: 4\0\r\n\r\nbody"s, Answer_Framing::To_Close, None},
      // A length the answer cannot hold within the limit.
      {"HTTP/1.0 200 OK\r\nContent-Length: " + over_limit + "\r\n\r\n", Answer_Framing::Over_Limit,
       None},
      {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       Answer_Framing::Over_Limit, None},
      {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n", Answer_Framing::Header, None},
      {"", Answer_Framing::Header, None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Answer_Frame whole;
    Feed_Answer_Frame(c.answer.data(), c.answer.size(), &whole);
    EXPECT_EQ(whole.framing, c.framing);
    EXPECT_EQ(whole.framing == Answer_Framing::Framed ? whole.body_length : None, c.body_length);
    Answer_Frame pieces;
    const std::size_t blank_line = c.answer.find("\r\n\r\n");
    for (std::size_t length = 0; length <= c.answer.size(); ++length) {
      Feed_Answer_Frame(c.answer.data(), length, &pieces);
      const bool header_ended = blank_line != std::string::npos && length >= blank_line + 4;
      if (!header_ended && c.framing != Answer_Framing::To_Close) {
        EXPECT_EQ(pieces.framing, Answer_Framing::Header) << length;
      }
    }
    EXPECT_EQ(pieces.framing, whole.framing);
    EXPECT_EQ(pieces.body_offset, whole.body_offset);
    EXPECT_EQ(pieces.body_length, whole.body_length);
  }
}

TEST(HttpAnswer, AFramedAnswerIsWholeOnceItsBodyHasArrived) {
  const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nA;B\nmore";
  const std::size_t end = answer.size() - 4;
  Answer_Frame frame;
  for (std::size_t length = 0; length <= answer.size(); ++length) {
    Feed_Answer_Frame(answer.data(), length, &frame);
    EXPECT_EQ(Answer_Whole(frame, length), length >= end) << length;
  }
  EXPECT_EQ(frame.body_offset + frame.body_length, end);
  Answer_Frame unframed;
  const std::string to_close = "HTTP/1.0 200 OK\r\n\r\nA;B\n";
  Feed_Answer_Frame(to_close.data(), to_close.size(), &unframed);
  EXPECT_FALSE(Answer_Whole(unframed, to_close.size()));
}

}  // namespace
