// The user's own CSV files, served with --data DIR in place of synthetic bars
// and ticks. Files are found by scanning DIR once at start-up; a request only
// ever looks a name up among them, so no request can reach another file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// The most bytes read from one file, and from all of them together.
constexpr std::size_t User_File_Limit = std::size_t{64} * 1024 * 1024;
constexpr std::size_t User_Data_Limit = std::size_t{256} * 1024 * 1024;

// File contents by file name, "EURUSD_60.csv" or "EURUSD_ticks.csv".
using User_Data = std::map<std::string, std::string>;

// Loads every regular file of dir whose name is a symbol (letters, digits,
// ".", "-", "#"), "_", a timeframe in minutes or "ticks", and ".csv". False,
// with a one-line reason in error, when dir cannot be read or holds too much.
bool Load_User_Data(const std::string& dir, User_Data* data, std::string* error);

// The file for symbol and suffix ("60", "ticks"), or null.
const std::string* Find_User_File(const User_Data& data, const std::string& symbol,
                                  const std::string& suffix);

// A row's time reads "YYYY.MM.DD HH:MM:SS", "YYYY-MM-DD HH:MM:SS" or
// "YYYY-MM-DDTHH:MM:SS" (also without seconds, or a date alone). The first
// line is the header when its first field is not a time; every other line
// whose first field is not a time is skipped, and blank lines are ignored.

// What start-up reports of one file: its rows, their span, and the rows it
// skipped with the first one's line number and reason.
struct User_File_Report {
  std::size_t rows = 0;
  std::int64_t first = 0;  // the earliest and the latest row time
  std::int64_t last = 0;
  std::size_t skipped = 0;
  std::string first_skip;  // "line 3: ..." when skipped is not 0
};

User_File_Report Report_User_File(const std::string& csv);

// One log line: "EURUSD_60.csv: 24 rows, 2026.11.30 00:00:00 to ...".
std::string Describe_User_File(const std::string& name, const User_File_Report& report);

// The lines of csv whose first field is a time in [from, to), at most limit
// of them (the newest), after csv's header line when it has one. Times are
// answered in the query form, "YYYY.MM.DD HH:MM:SS", whatever the file wrote.
std::string Rows_In_Range(const std::string& csv, std::int64_t from, std::int64_t to,
                          std::size_t limit);
