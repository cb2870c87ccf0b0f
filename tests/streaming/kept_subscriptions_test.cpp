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
  EXPECT_EQ(lines.front(), "TICKER:X:1:4\r\n");
  EXPECT_EQ(lines[lines.size() - 2], "TICKER:X:1:2\r\n");
  EXPECT_EQ(lines.back(), "TICKER:X:1:new\r\n");
}

// A new connection is given every line once; a line kept while it is being
// given them is due again, in its place as the newest, whether it went out
// already or not.
TEST(KeptSubscriptions, DueLinesAreTakenOnceOldestFirstAndAKeptLineIsDueAgain) {
  static Kept_Subscriptions kept;
  static char text[Kept_Text_Size];
  Forget_Subscriptions(kept);
  auto take = [&] { return std::string(text, Take_Due_Lines(kept, text)); };
  Keep(kept, "TICKER:A:1:K1\r\n");
  Keep(kept, "TICKER:B:1:K2\r\n");
  EXPECT_EQ(take(), "TICKER:A:1:K1\r\nTICKER:B:1:K2\r\n");
  EXPECT_EQ(take(), "");
  Keep(kept, "TICKER:C:1:K3\r\n");
  Keep(kept, "TICKER:A:1:K1\r\n");
  EXPECT_EQ(take(), "TICKER:C:1:K3\r\nTICKER:A:1:K1\r\n");
  Make_All_Due(kept);
  EXPECT_EQ(take(), "TICKER:B:1:K2\r\nTICKER:C:1:K3\r\nTICKER:A:1:K1\r\n");
  // The text holds every line the list can keep, each at its longest.
  Forget_Subscriptions(kept);
  const std::string longest(Subscription_Line_Size - 1, 'x');
  for (std::size_t i = 0; i < Kept_Subscription_Limit; ++i) {
    std::string line = longest;
    line.replace(0, std::to_string(i).size(), std::to_string(i));
    Keep(kept, line);
  }
  EXPECT_EQ(take().size(), Kept_Subscription_Limit * longest.size());
}

}  // namespace
