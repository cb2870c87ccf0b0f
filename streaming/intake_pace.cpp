#include "streaming/intake_pace.h"

void Count_Received(Intake_Pace& pace, std::size_t length) { pace.bytes += length; }

int Pause_After_Emptied(Intake_Pace& pace, std::int64_t now_ms, int longest_ms) {
  if (longest_ms <= 0) return 0;
  // Until a first measure the rate is unknown: the whole pause.
  if (pace.since_ms < 0) {
    pace = Intake_Pace{now_ms, 0, longest_ms};
    return longest_ms;
  }
  if (pace.bytes >= Overrun_Bytes) {
    pace = Intake_Pace{now_ms, 0, 0};
    return 0;
  }
  const std::int64_t elapsed = now_ms > pace.since_ms ? now_ms - pace.since_ms : 0;
  if (elapsed < Rate_Window_Ms) return pace.pause_ms;
  // The time in which Pause_Backlog_Bytes arrive at the rate measured.
  std::int64_t pause = longest_ms;
  if (pace.bytes > 0) {
    const double wanted = static_cast<double>(elapsed) * static_cast<double>(Pause_Backlog_Bytes) /
                          static_cast<double>(pace.bytes);
    if (wanted < static_cast<double>(longest_ms)) pause = static_cast<std::int64_t>(wanted);
  }
  if (pause < Shortest_Pause_Ms) pause = 0;
  pace = Intake_Pace{now_ms, 0, static_cast<int>(pause)};
  return pace.pause_ms;
}

void Restart_Pace(Intake_Pace& pace, std::int64_t now_ms) { pace = Intake_Pace{now_ms, 0, 0}; }
