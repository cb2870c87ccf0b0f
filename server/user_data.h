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

// The lines of csv whose first field is a time in [from, to), at most limit
// of them (the newest), after csv's header line when it has one.
std::string Rows_In_Range(const std::string& csv, std::int64_t from, std::int64_t to,
                          std::size_t limit);
