// When the synthetic market trades. One calendar serves the whole process: it
// is set once at start-up, before any answer is made, and only read after.
#pragma once

#include <cstdint>
#include <string>

enum class Trading_Calendar {
  Fx,           // closed from Friday 22:00 to Sunday 22:00 UTC
  Around_Clock  // "24x7": never closed
};

void Set_Trading_Calendar(Trading_Calendar calendar);

// Reads "fx" or "24x7"; false on anything else.
bool Read_Trading_Calendar(const std::string& text, Trading_Calendar* calendar);

// The trading part of the UTC day that starts at day * 86400, as seconds
// since the epoch: [*open, *close), empty when *open == *close.
void Trading_Session(std::int64_t day, std::int64_t* open, std::int64_t* close);

// The number of trading seconds in [from, to).
std::int64_t Trading_Seconds(std::int64_t from, std::int64_t to);

// The trading seconds from a fixed Sunday 22:00 UTC to at, less when at is
// earlier: a clock that stops while the market is closed. Under 24x7 it is at
// itself.
std::int64_t Trading_Clock(std::int64_t at);

// The number of weekend breaks from that Sunday to at; always 0 under 24x7.
std::int64_t Breaks_Before(std::int64_t at);
