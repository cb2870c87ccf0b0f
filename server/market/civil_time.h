// Times as the data server's queries and answers write them,
// "YYYY.MM.DD HH:MM:SS" in UTC, and seconds since the Unix epoch.
#pragma once

#include <cstdint>
#include <string>

// The seconds of a day: UTC has no leap seconds here.
constexpr std::int64_t Seconds_Per_Day = 86400;
constexpr std::int64_t Seconds_Per_Week = 7 * Seconds_Per_Day;

// value / by rounded down, for a positive by: the day, hour or bar a moment
// before the epoch falls in. Inline, as the price path's inner loops use it.
inline std::int64_t Floor_Div(std::int64_t value, std::int64_t by) {
  const std::int64_t quotient = value / by;
  return quotient * by > value ? quotient - 1 : quotient;
}

// A date of the proleptic Gregorian calendar.
struct Civil_Date {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 of a date, and back.
std::int64_t Days_From_Civil(std::int64_t year, unsigned month, unsigned day);
Civil_Date Civil_From_Days(std::int64_t days);

// Reads a query's time, "YYYY.MM.DD HH:MM:SS" exactly; false when text is
// anything else or names no real date or time of day.
bool Parse_Time(const std::string& text, std::int64_t* seconds);

// Reads a data file's row time: the query form, or it without its seconds
// ("YYYY.MM.DD HH:MM") or without its time of day ("YYYY.MM.DD").
bool Parse_Row_Time(const std::string& text, std::int64_t* seconds);

// "YYYY.MM.DD HH:MM:SS".
std::string Format_Time(std::int64_t seconds);

// "YYYY.MM.DD HH:MM:SS.mmm".
std::string Format_Time_Ms(std::int64_t milliseconds);
