#include "server/market/trading_hours.h"

#include <algorithm>
#include <atomic>

#include "server/market/civil_time.h"

namespace {

// The fx market closes on Friday at this second of the day and opens again on
// Sunday at the same second.
constexpr std::int64_t Fx_Break_Second = std::int64_t{22} * 3600;

// Sunday 1970-01-04 22:00 UTC, when an fx week opens.
constexpr std::int64_t Fx_Week_Open = 3 * Seconds_Per_Day + Fx_Break_Second;
// An fx week trades from Sunday 22:00 to Friday 22:00.
constexpr std::int64_t Fx_Week_Trading = 5 * Seconds_Per_Day;

// Written once at start-up; atomic so that a test switching it between cases
// and the answers made on other threads never race.
std::atomic<Trading_Calendar> calendar_in_use{Trading_Calendar::Fx};

// 0 for Sunday to 6 for Saturday; the epoch fell on a Thursday.
int Weekday(std::int64_t day) {
  const std::int64_t weekday = (day + 4) % 7;
  return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

Trading_Calendar Current_Trading_Calendar() { return calendar_in_use.load(); }

}  // namespace

void Set_Trading_Calendar(Trading_Calendar calendar) { calendar_in_use.store(calendar); }

bool Read_Trading_Calendar(const std::string& text, Trading_Calendar* calendar) {
  if (text == "fx") {
    *calendar = Trading_Calendar::Fx;
  } else if (text == "24x7") {
    *calendar = Trading_Calendar::Around_Clock;
  } else {
    return false;
  }
  return true;
}

void Trading_Session(std::int64_t day, std::int64_t* open, std::int64_t* close) {
  *open = day * Seconds_Per_Day;
  *close = *open + Seconds_Per_Day;
  if (Current_Trading_Calendar() != Trading_Calendar::Fx) return;
  switch (Weekday(day)) {
    case 5:
      *close = *open + Fx_Break_Second;
      break;
    case 6:
      *close = *open;
      break;
    case 0:
      *open += Fx_Break_Second;
      break;
    default:
      break;
  }
}

std::int64_t Trading_Seconds(std::int64_t from, std::int64_t to) {
  std::int64_t total = 0;
  const std::int64_t first_day = Floor_Div(from, Seconds_Per_Day);
  for (std::int64_t day = first_day; day * Seconds_Per_Day < to; ++day) {
    std::int64_t open = 0, close = 0;
    Trading_Session(day, &open, &close);
    open = std::max(open, from);
    close = std::min(close, to);
    if (close > open) total += close - open;
  }
  return total;
}

std::int64_t Trading_Clock(std::int64_t at) {
  if (Current_Trading_Calendar() != Trading_Calendar::Fx) return at;
  const std::int64_t week = Floor_Div(at - Fx_Week_Open, Seconds_Per_Week);
  const std::int64_t into = at - Fx_Week_Open - week * Seconds_Per_Week;
  return week * Fx_Week_Trading + std::min(into, Fx_Week_Trading);
}

std::int64_t Breaks_Before(std::int64_t at) {
  if (Current_Trading_Calendar() != Trading_Calendar::Fx) return 0;
  const std::int64_t week = Floor_Div(at - Fx_Week_Open, Seconds_Per_Week);
  return at - Fx_Week_Open - week * Seconds_Per_Week >= Fx_Week_Trading ? week + 1 : week;
}
