// The texts taken from the path: the bar and tick CSV, and the prices and
// times written in them.
#include "server/market/price_path.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "server/market/civil_time.h"
#include "server/market/path_walker.h"
#include "server/market/trading_hours.h"

namespace {

// Writes rows' times, the date part made once a day.
struct Time_Writer {
  // Equals no day a row can have, so the first Put_Time makes the date.
  std::int64_t day = INT64_MIN;
  char date[32];
  int date_length = 0;
};

// Takes 0 to 99; a larger value would give a character that is not a digit.
char* Put_Two(char* out, std::int64_t value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// Each writer below puts its text at out and returns where it ends; a row of
// a time, five numbers and their separators fits in Row_Text_Limit.
constexpr std::size_t Row_Text_Limit = 160;

char* Put_Time(Time_Writer* writer, std::int64_t seconds, char* out) {
  const std::int64_t day = Floor_Div(seconds, Seconds_Per_Day);
  // Rows in time order format the date once a day and copy it after that, trailing space included.
  // The writer must therefore live across the rows of one text.
  if (day != writer->day) {
    const Civil_Date date = Civil_From_Days(day);
    writer->day = day;
    writer->date_length = std::snprintf(writer->date, sizeof writer->date, "%04lld.%02u.%02u ",
                                        static_cast<long long>(date.year), date.month, date.day);
  }
  // Copies no terminating null, so the text at out ends only where the returned pointer says.
  std::memcpy(out, writer->date, static_cast<std::size_t>(writer->date_length));
  out += writer->date_length;
  const std::int64_t rest = seconds - day * Seconds_Per_Day;
  out = Put_Two(out, rest / Hour);
  *out++ = ':';
  out = Put_Two(out, rest / Minute % 60);
  *out++ = ':';
  return Put_Two(out, rest % 60);
}

// Digits come out lowest first and are then copied in reverse. Zeros pad to least_digits, so 5
// with 3 gives 005, and a value of 0 still writes one digit. The 24 places hold the 20 digits of
// the largest 64-bit value.
char* Put_Number(char* out, std::uint64_t value, int least_digits) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || count < least_digits);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// scale must be 10 to the power digits. With 5 digits, -12345 points are 0 whole and 12345 left,
// written -0.12345; the sign is put first because the whole part, 0, could not carry it.
char* Put_Points(char* out, std::int64_t points, int digits, std::uint64_t scale) {
  if (points < 0) *out++ = '-';
  // Negating as unsigned keeps the lowest 64-bit value from overflowing.
  const std::uint64_t size =
      points < 0 ? 0 - static_cast<std::uint64_t>(points) : static_cast<std::uint64_t>(points);
  out = Put_Number(out, size / scale, 1);
  if (digits == 0) return out;
  *out++ = '.';
  return Put_Number(out, size % scale, digits);
}

std::uint64_t Scale_Of(int digits) {
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  return scale;
}

}  // namespace

std::string Price_Text(const Symbol_Traits& traits, double price) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", traits.digits, price);
  return text;
}

std::string Points_Text(const Symbol_Traits& traits, std::int64_t points) {
  char text[Row_Text_Limit];
  return std::string(text, Put_Points(text, points, traits.digits, Scale_Of(traits.digits)));
}

std::string Bars_Csv(const std::string& symbol, int timeframe, std::int64_t from, std::int64_t to) {
  std::string csv = "time,open,high,low,close,volume\n";
  if (timeframe <= 0 || to <= from) return csv;
  // The starts of the newest Bar_Limit bars that trade, found from the end
  // back, so older bars are never looked at.
  std::vector<std::int64_t> starts;
  // to - 1 leaves out a bar that starts at to. A bar that starts before from is left out even if
  // it reaches past it, while the newest bar is added up whole even if it ends after to.
  for (std::int64_t start = Bar_Start(timeframe, to - 1);
       start >= from && starts.size() < Bar_Limit; start = Bar_Start(timeframe, start - 1)) {
    // Bars without trading time are passed over here, so they do not use up Bar_Limit.
    if (Trading_Seconds(start, Next_Bar_Start(timeframe, start)) > 0) starts.push_back(start);
  }
  const int digits = Traits_Of(symbol).digits;
  const std::uint64_t scale = Scale_Of(digits);
  Walker walker = Walker_Of(symbol);
  Time_Writer times;
  csv.reserve(csv.size() + starts.size() * 64);
  // The starts were gathered newest first; reading them backwards gives rows in rising time, which
  // also lets the walker and the date be reused from row to row.
  for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
    Bar bar{*start, 0, 0, 0, 0, 0};
    Add_Minutes(walker, *start, Next_Bar_Start(timeframe, *start), &bar);
    if (bar.volume == 0) continue;
    char row[Row_Text_Limit];
    char* end = Put_Time(&times, bar.time, row);
    for (std::int64_t price : {bar.open, bar.high, bar.low, bar.close}) {
      *end++ = ',';
      end = Put_Points(end, price, digits, scale);
    }
    *end++ = ',';
    end = Put_Number(end, static_cast<std::uint64_t>(bar.volume), 1);
    *end++ = '\n';
    csv.append(row, end);
  }
  return csv;
}

std::string Ticks_Csv(const std::string& symbol, std::int64_t from, std::int64_t to) {
  const Symbol_Traits traits = Traits_Of(symbol);
  const std::int64_t spread = Spread_Points(traits);
  const std::uint64_t scale = Scale_Of(traits.digits);
  Walker walker = Walker_Of(symbol);
  // The newest Tick_Limit ticks, gathered from the end back a minute at a time.
  std::vector<Tick> newest;
  // The end of the minute that holds to - 1: a to of 125 gives 180, so the search begins with the
  // minute at 120.
  std::int64_t minute = Floor_Div(to - 1, Minute) * Minute + Minute;
  // Each minute found becomes the bound for the next search, which steps back one trading minute
  // at a time. The loop ends at the limit, when no trading is near, or once a minute ends by from.
  while (newest.size() < Tick_Limit && Last_Trading_Minute(minute, &minute) &&
         minute + Minute > from) {
    Tick ticks[Minute_Tick_Limit];
    const int count = Minute_Ticks(walker.path, Walk_Minute(walker, minute), ticks);
    for (int j = count - 1; j >= 0 && newest.size() < Tick_Limit; --j) {
      // The first and last minutes may reach outside [from, to), so each tick is checked by its
      // own time.
      if (ticks[j].time_ms >= from * 1000 && ticks[j].time_ms < to * 1000) {
        newest.push_back(ticks[j]);
      }
    }
  }
  std::string csv = "time,bid,ask\n";
  csv.reserve(csv.size() + newest.size() * 48);
  Time_Writer times;
  for (auto tick = newest.rbegin(); tick != newest.rend(); ++tick) {
    char row[Row_Text_Limit];
    // Rows show whole seconds, so ticks within the same second share a time and keep only their
    // order.
    char* end = Put_Time(&times, Floor_Div(tick->time_ms, 1000), row);
    *end++ = ',';
    end = Put_Points(end, tick->bid, traits.digits, scale);
    *end++ = ',';
    // The path holds bids; the ask is the bid plus a spread in points that is the same for every
    // row.
    end = Put_Points(end, tick->bid + spread, traits.digits, scale);
    *end++ = '\n';
    csv.append(row, end);
  }
  return csv;
}
