/*
 * Answers questions about a symbol's prices by splitting a day's bar into hours, an hour's into
 * minutes and a minute's into ticks, going only as deep as the question needs. Walk_Minute draws
 * on Walk_Hour, which draws on Walk_Day, and each leaves its split in the Walker. The Walker holds
 * one day and one hour at a time, so a bar returned by reference is overwritten once a walk moves
 * elsewhere. The functions that take a symbol start a new Walker for each call.
 */
#include "server/market/path_walker.h"

#include <algorithm>

#include "server/market/civil_time.h"
#include "server/market/trading_hours.h"

namespace {

// The quote looks back at most this many days for the last trading minute,
// and the stream as far ahead for the next tick.
constexpr int Look_Back_Days = 10;
constexpr int Look_Ahead_Days = Look_Back_Days;

// Reads the session Walk_Day last stored, so the walker must already be on the day of [from, to).
// With a session opening at 5400, the hour from 3600 to 7200 has 30 trading minutes.
std::int64_t Trading_Minutes(const Walker& walker, std::int64_t from, std::int64_t to) {
  const std::int64_t open = std::max(from, walker.session_open);
  const std::int64_t close = std::min(to, walker.session_close);
  return close > open ? (close - open) / Minute : 0;
}

const Bar& Walk_Day(Walker& walker, std::int64_t day) {
  if (walker.day != day) {
    walker.day = day;
    walker.day_bar = Day_Bar(walker.path, day);
    Trading_Session(day, &walker.session_open, &walker.session_close);
    // The hours still hold the former day's split. They are made again only when Walk_Hour asks,
    // so adding whole days costs no split.
    walker.hours_made = false;
  }
  return walker.day_bar;
}

const Bar& Walk_Hour(Walker& walker, std::int64_t hour_start) {
  const std::int64_t day = Floor_Div(hour_start, Seconds_Per_Day);
  const Bar& day_bar = Walk_Day(walker, day);
  if (!walker.hours_made) {
    std::int64_t minutes[Hours_Per_Day];
    for (int h = 0; h < Hours_Per_Day; ++h) {
      walker.hours[h].time = day * Seconds_Per_Day + h * Hour;
      minutes[h] = Trading_Minutes(walker, walker.hours[h].time, walker.hours[h].time + Hour);
    }
    Split_Bar(day_bar, Split_Key(walker.path, day_bar.time, 1), minutes, Hour_Activity,
              Hours_Per_Day, walker.hours);
    walker.hours_made = true;
  }
  return walker.hours[(hour_start - day * Seconds_Per_Day) / Hour];
}

// Parts must come in time order: the open stays that of the first part with volume, and the close
// becomes that of the latest. A volume of 0 marks a total as still empty, so its zero prices never
// enter the high or low.
void Add_To(Bar* total, const Bar& part) {
  if (part.volume == 0) return;
  if (total->volume == 0) {
    const std::int64_t time = total->time;
    *total = part;
    // The total keeps its own start, as its first traded part may begin later.
    total->time = time;
    return;
  }
  total->high = std::max(total->high, part.high);
  total->low = std::min(total->low, part.low);
  total->close = part.close;
  total->volume += part.volume;
}

// Adds the ticks of the minute that starts at minute_start and fall in
// [from_ms, to_ms).
void Add_Ticks(Walker& walker, std::int64_t minute_start, std::int64_t from_ms, std::int64_t to_ms,
               Bar* total) {
  const Bar& minute = Walk_Minute(walker, minute_start);
  if (minute.volume == 0) return;
  Tick ticks[Minute_Tick_Limit];
  const int count = Minute_Ticks(walker.path, minute, ticks);
  for (int j = 0; j < count; ++j) {
    if (ticks[j].time_ms < from_ms || ticks[j].time_ms >= to_ms) continue;
    Add_To(total, {minute_start, ticks[j].bid, ticks[j].bid, ticks[j].bid, ticks[j].bid, 1});
  }
}

// Adds [from_ms, to_ms): its whole minutes in the largest whole parts, the
// minutes it cuts tick by tick.
void Add_Range(Walker& walker, std::int64_t from_ms, std::int64_t to_ms, Bar* total) {
  // The start rounds up and the end down. From 90000 to 200000 ms these are 120 and 180: ticks
  // from 90000 on in minute 60, the whole minute 120, then ticks before 200000 in minute 180.
  const std::int64_t first_whole = Floor_Div(from_ms + Minute_Ms - 1, Minute_Ms) * Minute;
  const std::int64_t last_whole = Floor_Div(to_ms, Minute_Ms) * Minute;
  // Both ends lie inside one minute: 70000 to 80000 ms gives 120 and 60, and minute 60 alone is
  // read.
  if (first_whole > last_whole) {
    Add_Ticks(walker, last_whole, from_ms, to_ms, total);
    return;
  }
  if (from_ms < first_whole * 1000) Add_Ticks(walker, first_whole - Minute, from_ms, to_ms, total);
  Add_Minutes(walker, first_whole, last_whole, total);
  if (to_ms > last_whole * 1000) Add_Ticks(walker, last_whole, from_ms, to_ms, total);
}

// The last tick at or before at_ms.
Tick Walk_Last_Tick(Walker& walker, std::int64_t at_ms) {
  const std::int64_t minute_start = Floor_Div(at_ms, Minute_Ms) * Minute;
  Tick ticks[Minute_Tick_Limit];
  const Bar& minute = Walk_Minute(walker, minute_start);
  if (minute.volume != 0) {
    const int count = Minute_Ticks(walker.path, minute, ticks);
    for (int j = count - 1; j >= 0; --j) {
      if (ticks[j].time_ms <= at_ms) return ticks[j];
    }
  }
  // Nothing has ticked yet in this minute, so the answer is the final tick of an earlier one. That
  // minute ends by minute_start, so its ticks need no check against at_ms.
  std::int64_t before = 0;
  if (!Last_Trading_Minute(minute_start, &before)) {
    // With no trading in the days looked at, the price comes from Slow_Points and carries the time
    // asked about.
    return {at_ms, Slow_Points(walker.path, Floor_Div(at_ms, 1000))};
  }
  const int count = Minute_Ticks(walker.path, Walk_Minute(walker, before), ticks);
  return ticks[count - 1];
}

// The first tick after after_ms, within Look_Ahead_Days; false when none.
bool Walk_Next_Tick(Walker& walker, std::int64_t after_ms, Tick* next) {
  // Starts with the minute that holds after_ms, since later ticks may remain in it; the strict
  // comparison below leaves out a tick at after_ms itself.
  std::int64_t minute = Floor_Div(after_ms, Minute_Ms) * Minute;
  const std::int64_t end = minute + Look_Ahead_Days * Seconds_Per_Day;
  Tick ticks[Minute_Tick_Limit];
  while (minute < end) {
    const std::int64_t day = Floor_Div(minute, Seconds_Per_Day);
    std::int64_t open = 0, close = 0;
    Trading_Session(day, &open, &close);
    minute = std::max(minute, open);
    if (minute >= close) {
      // This day's session is over or empty, so the search goes on from the next midnight.
      minute = (day + 1) * Seconds_Per_Day;
      continue;
    }
    const int count = Minute_Ticks(walker.path, Walk_Minute(walker, minute), ticks);
    for (int j = 0; j < count; ++j) {
      if (ticks[j].time_ms > after_ms) {
        *next = ticks[j];
        return true;
      }
    }
    minute += Minute;
  }
  return false;
}

}  // namespace

Walker Walker_Of(const std::string& symbol) {
  Walker walker;
  walker.path = Path_Of(symbol);
  return walker;
}

const Bar& Walk_Minute(Walker& walker, std::int64_t minute_start) {
  const std::int64_t hour_start = Floor_Div(minute_start, Hour) * Hour;
  // The hour alone tells whose minutes these are, so they stay good after Walk_Day has moved to
  // another day.
  if (walker.hour != hour_start) {
    // Walk_Hour must run before the loop, as it brings the walker to the day whose session
    // Trading_Minutes reads.
    const Bar hour = Walk_Hour(walker, hour_start);
    std::int64_t minutes[Minutes_Per_Hour];
    for (int m = 0; m < Minutes_Per_Hour; ++m) {
      walker.minutes[m].time = hour_start + m * Minute;
      minutes[m] = Trading_Minutes(walker, walker.minutes[m].time, walker.minutes[m].time + Minute);
    }
    Split_Bar(hour, Split_Key(walker.path, hour_start, 2), minutes, nullptr, Minutes_Per_Hour,
              walker.minutes);
    walker.hour = hour_start;
  }
  return walker.minutes[(minute_start - hour_start) / Minute];
}

void Add_Minutes(Walker& walker, std::int64_t from, std::int64_t to, Bar* total) {
  std::int64_t at = from;
  while (at < to) {
    // From 82800 to 176460 this adds the hour at 82800, the day at 86400, the hour at 172800 and
    // the minute at 176400.
    if (at % Seconds_Per_Day == 0 && at + Seconds_Per_Day <= to) {
      Add_To(total, Walk_Day(walker, Floor_Div(at, Seconds_Per_Day)));
      at += Seconds_Per_Day;
    } else if (at % Hour == 0 && at + Hour <= to) {
      Add_To(total, Walk_Hour(walker, at));
      at += Hour;
    } else {
      Add_To(total, Walk_Minute(walker, at));
      at += Minute;
    }
  }
}

bool Last_Trading_Minute(std::int64_t before, std::int64_t* minute) {
  // The - 1 makes a before at midnight start with the day just ended: 86400 gives day 0.
  const std::int64_t last_day = Floor_Div(before - 1, Seconds_Per_Day);
  for (std::int64_t day = last_day; day > last_day - Look_Back_Days; --day) {
    std::int64_t open = 0, close = 0;
    Trading_Session(day, &open, &close);
    const std::int64_t end = std::min(close, before);
    if (end > open) {
      *minute = end - Minute;
      return true;
    }
  }
  return false;
}

Tick Last_Tick(const std::string& symbol, std::int64_t at) {
  Walker walker = Walker_Of(symbol);
  // Takes in the whole second, so a tick 999 ms into it still counts.
  return Walk_Last_Tick(walker, at * 1000 + 999);
}

Tick Last_Tick_Ms(const std::string& symbol, std::int64_t at_ms) {
  Walker walker = Walker_Of(symbol);
  return Walk_Last_Tick(walker, at_ms);
}

bool Next_Tick(const std::string& symbol, std::int64_t after_ms, Tick* next) {
  Walker walker = Walker_Of(symbol);
  return Walk_Next_Tick(walker, after_ms, next);
}

bool Path_Range(const std::string& symbol, std::int64_t from, std::int64_t to, Bar* bar) {
  Walker walker = Walker_Of(symbol);
  *bar = Bar{from, 0, 0, 0, 0, 0};
  if (to > from) Add_Range(walker, from * 1000, to * 1000, bar);
  return bar->volume != 0;
}

Bar Forming_Bar(const std::string& symbol, int timeframe, std::int64_t at_ms) {
  Walker walker = Walker_Of(symbol);
  Bar bar{Bar_Start(timeframe, Floor_Div(at_ms, 1000)), 0, 0, 0, 0, 0};
  // The range leaves out its end, so + 1 lets a tick at at_ms itself count.
  Add_Range(walker, bar.time * 1000, at_ms + 1, &bar);
  if (bar.volume != 0) return bar;
  const Tick last = Walk_Last_Tick(walker, at_ms);
  // The current bar has no ticks yet, as when the market is closed, so the bar holding the last
  // tick is built instead, up to and including that tick.
  bar = Bar{Bar_Start(timeframe, Floor_Div(last.time_ms, 1000)), 0, 0, 0, 0, 0};
  Add_Range(walker, bar.time * 1000, last.time_ms + 1, &bar);
  return bar;
}
