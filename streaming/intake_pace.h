// How long the reader rests after a receive that emptied the socket. Pure:
// it is told what arrived and when, and touches no socket, clock or lock.
#pragma once

#include <cstddef>
#include <cstdint>

// The backlog a pause aims to leave in the socket: well inside the smallest
// receive buffer a system starts a connection with (Linux: 128 KiB), so a
// pause never holds the server back.
constexpr std::size_t Pause_Backlog_Bytes = std::size_t{32} * 1024;
// The rate is measured over at least this long: the receives of a busy feed
// that the reader takes without pausing are too short apart, and the clock's
// milliseconds too coarse, to tell a rate on their own.
constexpr std::int64_t Rate_Window_Ms = 10;
// Once this much arrived in one measure the pause was far too long for the
// feed, and the socket's buffer may have filled and held the server back,
// so that the rate measured is short of the feed's: the next pause is none.
constexpr std::size_t Overrun_Bytes = 4 * Pause_Backlog_Bytes;
// A pause shorter than this is not taken: the reader waits in its next
// receive for the data instead, which the system wakes it for at once.
constexpr std::int64_t Shortest_Pause_Ms = 1;

// What the reader has taken since the rate was last measured.
struct Intake_Pace {
  std::int64_t since_ms = -1;  // when; -1 before the first time, if no connection started it
  std::size_t bytes = 0;       // taken since then
  int pause_ms = 0;            // the pause chosen then
};

// Counts a receive of length bytes.
void Count_Received(Intake_Pace& pace, std::size_t length);

// The socket is empty at now_ms: the pause to take before the next receive,
// at most longest_ms. A quiet feed gets the whole pause, so the reader wakes
// a few times a second; a busy one a pause in which about Pause_Backlog_Bytes
// arrive at the rate measured, or none.
int Pause_After_Emptied(Intake_Pace& pace, std::int64_t now_ms, int longest_ms);

// A new connection starts a new count at now_ms.
void Restart_Pace(Intake_Pace& pace, std::int64_t now_ms);
