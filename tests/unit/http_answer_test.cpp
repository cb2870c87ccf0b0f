/*
 * Runs Answer_Body over a table of raw HTTP answers and checks the offset and length it reports by
 * cutting that range out of the answer; a null body marks an answer it must refuse.
 */
#include <gtest/gtest.h>

#include <string>

#include "request/http_answer.h"

namespace {

TEST(HttpAnswer, BodyFollowsTheFirstBlankLine) {
  // A std::string with an explicit size carries the NULs inside an answer. In the 25-byte case the
  // header takes 19 bytes and the body stops at the NUL, giving "ab".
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

}  // namespace
