// The user's own CSV files, served with --data DIR in place of synthetic bars
// and ticks. Files are found by scanning DIR at start-up and again when its
// files change; a request only ever looks a name up among them, so no request
// can reach another file. Each file is read and indexed once, so a request
// costs what it answers, not what the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The most bytes read from one file, and from all of them together.
constexpr std::size_t User_File_Limit = std::size_t{64} * 1024 * 1024;
constexpr std::size_t User_Data_Limit = std::size_t{256} * 1024 * 1024;

// The limits a load keeps to; a test gives smaller ones, never larger.
struct User_Data_Limits {
  std::size_t file = User_File_Limit;
  std::size_t total = User_Data_Limit;
};

// A row's time reads "YYYY.MM.DD HH:MM:SS", "YYYY-MM-DD HH:MM:SS" or
// "YYYY-MM-DDTHH:MM:SS" (also without seconds, or a date alone). The first
// line is the header when its first field is not a time; every other line
// whose first field is not a time is skipped, and blank lines are ignored.
// A line holding a NUL byte is skipped, the header line too, so no answer
// holds one. A UTF-8 byte-order mark at the start is dropped. Lines end in
// LF, CRLF or CR alone, whichever the file's first line end is.

// What start-up reports of one file: its rows, their span, and the rows it
// skipped with the first one's line number and reason.
struct User_File_Report {
  std::size_t rows = 0;
  std::int64_t first = 0;  // the earliest and the latest row time
  std::int64_t last = 0;
  std::size_t skipped = 0;
  std::string first_skip;  // "line 3: ..." when skipped is not 0
};

// Where one timed row sits in User_File::rows.
struct User_Row {
  std::int64_t time;
  std::uint32_t offset;
  std::uint32_t length;
};

// One file as read once: never changed afterwards, so the threads that answer
// share it without a lock.
struct User_File {
  std::string header;           // the first line and "\n" when it is no row
  std::string rows;             // the timed rows in the file's order, in the query form
  std::vector<User_Row> index;  // by time, rows of one time in the file's order
  bool in_order = true;         // the file's rows already run by time
  std::size_t bytes = 0;        // the size of the text it was read from
  User_File_Report report;
};

User_File Index_User_File(const std::string& csv);

// Why csv is no text this server reads, or "" when it is: UTF-16 text (a
// UTF-16 byte-order mark, or a NUL in every second byte of the first line).
std::string Refused_Text(const std::string& csv);

// Files by file name, "EURUSD_60.csv" or "EURUSD_ticks.csv".
using User_Data = std::map<std::string, User_File>;

// A file a load could not serve as it is now, and why: "not a regular file",
// "a link to /etc/hosts, outside the folder", "unreadable (Permission
// denied)", "70000000 bytes, over the limit of 64 MiB a file"...
struct User_File_Note {
  std::string name;
  std::string reason;
  bool kept = false;  // unreadable now, so served as the load before read it
};
using User_Data_Notes = std::vector<User_File_Note>;

// Loads every file of dir whose name is a symbol (letters, digits, ".", "-",
// "#"), "_", a timeframe in minutes or "ticks", and ".csv", and that is a
// regular file inside dir (a link to one included), in the order of their
// names, within limits: a file over the limit of one file, or one that would
// take all of them past the total, is left out. Every file left out is noted
// in notes, and the rest are served. A file the system cannot read now (most
// likely being replaced) keeps its rows from before when before has it.
// False, with a one-line reason in error, only when dir cannot be read.
bool Load_User_Data(const std::string& dir, const User_Data& before, const User_Data_Limits& limits,
                    User_Data* data, std::string* error, User_Data_Notes* notes);

// The names, kinds, sizes, modes and times of the files Load_User_Data would
// look at, in one text that changes when any of them changes.
std::string User_Data_Stamp(const std::string& dir);

// The file for symbol and suffix ("60", "ticks"), or null.
const User_File* Find_User_File(const User_Data& data, const std::string& symbol,
                                const std::string& suffix);

// One log line: "EURUSD_60.csv: 24 rows, 2026.11.30 00:00:00 to ...".
std::string Describe_User_File(const std::string& name, const User_File_Report& report);

// The lines of a file whose first field is a time in [from, to), at most
// limit of them (the last in the file), in the file's order, after its header
// line when it has one. Times are answered in the query form,
// "YYYY.MM.DD HH:MM:SS", whatever the file wrote.
std::string Rows_In_Range(const User_File& file, std::int64_t from, std::int64_t to,
                          std::size_t limit);
