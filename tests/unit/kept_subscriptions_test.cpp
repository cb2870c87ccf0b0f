/*
 * Files lines through Keep_Subscription and compares the whole store, oldest line first, to check
 * how repeats are reordered and which line goes when the store is full. Both stores are static, so
 * each test empties its own before filing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streaming/kept_subscriptions.h"

namespace {

std::vector<std::string> Lines(const Kept_Subscriptions& kept) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kept.count; ++i) lines.emplace_back(kept.line[i], kept.length[i]);
  return lines;
}

void Keep(Kept_Subscriptions& kept, const std::string& line) {
  Keep_Subscription(kept, line.data(), line.size());
}

TEST(KeptSubscriptions, DistinctLinesAreKeptInOrderAndARepeatMovesToTheEnd) {
  static Kept_Subscriptions kept;
  Forget_Subscriptions(kept);
  for (const char* line : {"TICKER:A:1:K1\r\n", "TICKER:B:1:K2\r\n", "TICKER:A:1:K1\r\n",
                           "TICKER:A:1:K1\r", "TICKER:C:1:K3\r\n"}) {
    Keep(kept, line);
  }
  // The line ending in a bare "\r" counts as distinct from the one ending in "\r\n".
  EXPECT_EQ(Lines(kept), (std::vector<std::string>{"TICKER:B:1:K2\r\n", "TICKER:A:1:K1\r\n",
                                                   "TICKER:A:1:K1\r", "TICKER:C:1:K3\r\n"}));
  Forget_Subscriptions(kept);
  EXPECT_TRUE(Lines(kept).empty());
}

TEST(KeptSubscriptions, BeyondTheLimitTheOldestIsForgotten) {
  static Kept_Subscriptions kept;
  Forget_Subscriptions(kept);
  const std::size_t total = Kept_Subscription_Limit + 2;
  for (std::size_t i = 0; i < total; ++i) Keep(kept, "TICKER:X:1:" + std::to_string(i) + "\r\n");
  // Repeating a kept line keeps it from being the next forgotten.
  Keep(kept, "TICKER:X:1:2\r\n");
  Keep(kept, "TICKER:X:1:new\r\n");
  const std::vector<std::string> lines = Lines(kept);
  ASSERT_EQ(lines.size(), Kept_Subscription_Limit);
  // Filing 0 to limit + 1 drops 0 and 1. Repeating 2 moves it to the end, so 3 is the oldest when
  // "new" arrives and goes, leaving 4 in front.
  EXPECT_EQ(lines.front(), "TICKER:X:1:4\r\n");
  EXPECT_EQ(lines[lines.size() - 2], "TICKER:X:1:2\r\n");
  EXPECT_EQ(lines.back(), "TICKER:X:1:new\r\n");
}

}  // namespace
