#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "streaming/intake_pace.h"

namespace {

constexpr int Longest = 100;
constexpr std::size_t KiB = 1024;

// A receive that emptied the socket: length bytes arrived, the last of them
// at ms on the reader's clock.
struct Emptied {
  std::int64_t at_ms;
  std::size_t length;
};

// The pauses the reader takes after each receive of a feed.
std::vector<int> Pauses(const std::vector<Emptied>& receives) {
  Intake_Pace pace;
  std::vector<int> pauses;
  for (const Emptied& receive : receives) {
    Count_Received(pace, receive.length);
    pauses.push_back(Pause_After_Emptied(pace, receive.at_ms, Longest));
  }
  return pauses;
}

TEST(IntakePace, PausesFollowTheRate) {
  const struct {
    const char* name;
    std::vector<Emptied> receives;
    std::vector<int> pauses;
  } cases[] = {
      // A line now and then: the whole pause each time, about ten wake-ups a second.
      {"quiet feed", {{0, 60}, {100, 600}, {200, 60}, {300, 6000}}, {100, 100, 100, 100}},
      // 1 MB/s: the backlog of one pause, 32 KiB, arrives in about 32 ms.
      {"ordinary feed", {{0, 60}, {100, 100 * KiB}, {132, 32 * KiB}}, {100, 32, 32}},
      // 96 KiB in the whole pause: the pause shortens to what 32 KiB take.
      {"busier feed", {{0, 60}, {100, 96 * KiB}, {133, 32 * KiB}}, {100, 33, 33}},
      // A full receive buffer after the whole pause: the feed may be far
      // faster than it shows, and the reader takes lines as they come.
      {"fast feed", {{0, 60}, {100, 128 * KiB}, {101, 64 * KiB}}, {100, 0, 0}},
      // Without a pause, receives close together are one measure, until it
      // spans the window: 12 KiB in 12 ms is 1 MB/s again.
      {"taken as it comes",
       {{0, 60}, {1, 128 * KiB}, {2, 4 * KiB}, {3, 4 * KiB}, {13, 4 * KiB}},
       {100, 0, 0, 0, 32}},
      // Feeds of 8 to 13 MB/s, taken as they come and measured over the
      // shortest window: pauses of a few milliseconds, in which 32 KiB
      // arrive. Short of Overrun_Bytes, a window shows at most 13 MB/s, so
      // no pause is shorter than 2 ms.
      {"8 MB/s",
       {{0, 60}, {1, 128 * KiB}, {6, 40 * KiB}, {11, 40 * KiB}, {15, 32 * KiB}},
       {100, 0, 0, 4, 4}},
      {"10 MB/s", {{0, 60}, {1, 128 * KiB}, {11, 100 * KiB}}, {100, 0, 3}},
      {"12 MB/s", {{0, 60}, {1, 128 * KiB}, {11, 120 * KiB}}, {100, 0, 2}},
      {"13 MB/s", {{0, 60}, {1, 128 * KiB}, {11, 127 * KiB}}, {100, 0, 2}},
      // A feed that falls quiet is paced as a quiet one again.
      {"fast, then quiet", {{0, 60}, {1, 128 * KiB}, {40, 120}}, {100, 0, 100}},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(Pauses(item.receives), item.pauses) << item.name;
  }
}

// A new connection measures from its start: a fast feed's first receives
// bring no whole pause.
TEST(IntakePace, ANewConnectionMeasuresFromItsStart) {
  Intake_Pace pace;
  Restart_Pace(pace, 1000);
  Count_Received(pace, 64 * KiB);
  EXPECT_EQ(Pause_After_Emptied(pace, 1002, Longest), 0);
  Restart_Pace(pace, 2000);
  Count_Received(pace, 60);
  EXPECT_EQ(Pause_After_Emptied(pace, 2001, Longest), 0);
  Count_Received(pace, 60);
  EXPECT_EQ(Pause_After_Emptied(pace, 2020, Longest), Longest);
}

TEST(IntakePace, WithoutAPauseSettingNoneIsTaken) {
  Intake_Pace pace;
  Count_Received(pace, 60);
  EXPECT_EQ(Pause_After_Emptied(pace, 0, 0), 0);
  Count_Received(pace, 60);
  EXPECT_EQ(Pause_After_Emptied(pace, 500, 0), 0);
}

}  // namespace
