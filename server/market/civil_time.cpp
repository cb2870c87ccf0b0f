/*
 * Turns UTC times written as dotted text into epoch seconds and back, with a count of days since
 * 1970 as the step between. Reading settles the text's length first, then its digits and
 * separators by position, then the ranges, and stores a result only when these all hold. Writing
 * floors to a whole day, splits that into year, month and day, and prints the remainder as a time
 * of day. Nothing is kept between calls.
 */
#include "server/market/civil_time.h"

#include <cstdio>

namespace {

unsigned Days_In_Month(std::int64_t year, unsigned month) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Reads exactly count digits at text[at]; false on anything else.
bool Read_Digits(const std::string& text, std::size_t at, std::size_t count, unsigned* value) {
  if (at + count > text.size()) return false;
  unsigned result = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + static_cast<unsigned>(text[i] - '0');
  }
  *value = result;
  return true;
}

// The lengths of "YYYY.MM.DD", "YYYY.MM.DD HH:MM" and "YYYY.MM.DD HH:MM:SS".
constexpr std::size_t Date_Length = 10, Minute_Length = 16, Second_Length = 19;

// Reads any of the three forms; the callers choose the lengths they take.
bool Read_Time(const std::string& text, std::int64_t* seconds) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (text.size() != Date_Length && text.size() != Minute_Length && text.size() != Second_Length) {
    return false;
  }
  if (!Read_Digits(text, 0, 4, &year) || text[4] != '.' || !Read_Digits(text, 5, 2, &month) ||
      text[7] != '.' || !Read_Digits(text, 8, 2, &day)) {
    return false;
  }
  if (text.size() >= Minute_Length && (text[10] != ' ' || !Read_Digits(text, 11, 2, &hour) ||
                                       text[13] != ':' || !Read_Digits(text, 14, 2, &minute))) {
    return false;
  }
  if (text.size() == Second_Length && (text[16] != ':' || !Read_Digits(text, 17, 2, &second)))
    return false;
  // The month is checked before Days_In_Month, which indexes its table with month - 1; a month of
  // 0 or 13 stops here first.
  if (month < 1 || month > 12 || day < 1 || day > Days_In_Month(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  *seconds = Days_From_Civil(year, month, day) * Seconds_Per_Day + hour * std::int64_t{3600} +
             minute * std::int64_t{60} + second;
  return true;
}

}  // namespace

std::int64_t Days_From_Civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  // Months count from March, 0, to February, 11, so the leap day comes last in its year. The
  // fraction gives the days before a month: 0 for March, 31 for April, 61 for May.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 1970-01-01 the year becomes 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era
  // 135080; 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

Civil_Date Civil_From_Days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  // The divisions take out leap days, so the last day of a cycle stays in its own year: day 146096
  // becomes 145999, and / 365 gives 399, not 400.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned month_index = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const unsigned month = month_index < 10 ? month_index + 3 : month_index - 9;
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool Parse_Time(const std::string& text, std::int64_t* seconds) {
  return text.size() == Second_Length && Read_Time(text, seconds);
}

bool Parse_Row_Time(const std::string& text, std::int64_t* seconds) {
  return Read_Time(text, seconds);
}

std::string Format_Time(std::int64_t seconds) {
  // Rounding down keeps rest within 0 to 86399 before 1970 too: -1 is day -1 with 86399 left, so
  // 1969.12.31 23:59:59.
  const std::int64_t days = Floor_Div(seconds, Seconds_Per_Day);
  const std::int64_t rest = seconds - days * Seconds_Per_Day;
  const Civil_Date date = Civil_From_Days(days);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld.%02u.%02u %02d:%02d:%02d",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return text;
}

std::string Format_Time_Ms(std::int64_t milliseconds) {
  const std::int64_t seconds = Floor_Div(milliseconds, 1000);
  const std::int64_t rest = milliseconds - seconds * 1000;
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(rest));
  return Format_Time(seconds) + fraction;
}
