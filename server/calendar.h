// Times as the data server's queries and answers write them,
// "YYYY.MM.DD HH:MM:SS" in UTC, and seconds since the Unix epoch.
#pragma once

#include <cstdint>
#include <string>

// Reads "YYYY.MM.DD HH:MM:SS", "YYYY.MM.DD HH:MM" or "YYYY.MM.DD"; false when
// text is none of them or names no real date.
bool Parse_Time(const std::string& text, std::int64_t* seconds);

// "YYYY.MM.DD HH:MM:SS".
std::string Format_Time(std::int64_t seconds);

// "YYYY.MM.DD HH:MM:SS.mmm".
std::string Format_Time_Ms(std::int64_t milliseconds);
