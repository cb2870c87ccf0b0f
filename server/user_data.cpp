/*
 * Loads a folder's CSV files into memory, then works only on those texts. Load_User_Data filters
 * the names and enforces the size limits, filling the map that Find_User_File searches.
 * Rows_In_Range and Report_User_File walk a text line by line and both judge a row by
 * Read_Row_Time, so a row the report counts is one that a query can return.
 */
#include "server/user_data.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "kit/csv_lines.h"
#include "server/calendar.h"

namespace {

bool Is_Symbol(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '#';
    if (!allowed) return false;
  }
  return true;
}

bool Is_Data_File_Name(const std::string& name) {
  const std::string extension = ".csv";
  if (name.size() <= extension.size() ||
      name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
    return false;
  }
  const std::string stem = name.substr(0, name.size() - extension.size());
  // "EURUSD_60.csv" splits into "EURUSD" and "60"; "A_B_60.csv" is refused, because a symbol may
  // not hold an underscore.
  const std::size_t underscore = stem.rfind('_');
  if (underscore == std::string::npos || !Is_Symbol(stem.substr(0, underscore))) return false;
  const std::string suffix = stem.substr(underscore + 1);
  if (suffix == "ticks") return true;
  if (suffix.empty() || suffix.size() > 6) return false;
  for (char c : suffix) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The first comma-separated field of line.
std::string First_Field(const std::string& line) { return line.substr(0, line.find(',')); }

// Reads a row's time and gives it in the query form. Common exports write
// dates with dashes and a "T" before the time; answers always use dots and a
// space, as the library reads them.
bool Read_Row_Time(const std::string& field, std::int64_t* time, std::string* query_form) {
  std::string text = field;
  // "2026-11-30T00:00:00" becomes "2026.11.30 00:00:00". The length is checked first, so that the
  // characters looked at exist; a date alone has none at index 10.
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    text[4] = '.';
    text[7] = '.';
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
  }
  if (!Parse_Row_Time(text, time)) return false;
  *query_form = std::move(text);
  return true;
}

// The most characters of a skipped row's field quoted in the start-up report.
constexpr std::size_t Quoted_Field_Limit = 40;

}  // namespace

bool Load_User_Data(const std::string& dir, User_Data* data, std::string* error) {
  std::error_code code;
  std::filesystem::directory_iterator entries(dir, code);
  if (code) {
    *error = "cannot read " + dir + ": " + code.message();
    return false;
  }
  std::size_t total = 0;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!Is_Data_File_Name(name) || !entry.is_regular_file(code)) continue;
    const std::uintmax_t size = entry.file_size(code);
    // The file's own limit is tested first, so size is small enough that total + size cannot wrap.
    // A file whose size cannot be had ends the load as well.
    if (code || size > User_File_Limit || total + size > User_Data_Limit) {
      *error = name + " is too large (at most " + std::to_string(User_File_Limit) +
               " bytes a file, " + std::to_string(User_Data_Limit) + " in all)";
      return false;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file may have grown since its size was taken.
    if (contents.size() > User_File_Limit) contents.resize(User_File_Limit);
    total += contents.size();
    (*data)[name] = std::move(contents);
  }
  return true;
}

const std::string* Find_User_File(const User_Data& data, const std::string& symbol,
                                  const std::string& suffix) {
  // The pointer leads into data and holds only as long as that entry stays.
  const auto found = data.find(symbol + "_" + suffix + ".csv");
  return found == data.end() ? nullptr : &found->second;
}

std::string Rows_In_Range(const std::string& csv, std::int64_t from, std::int64_t to,
                          std::size_t limit) {
  std::string header;
  std::deque<std::string> rows;
  std::size_t at = 0;
  std::string line;
  bool first = true;
  while (Next_Csv_Line(csv, &at, &line)) {
    const std::string field = First_Field(line);
    std::int64_t time = 0;
    std::string query_form;
    const bool timed = Read_Row_Time(field, &time, &query_form);
    // Only the first line can be the header; when it is a row itself, the answer has no header.
    if (first && !timed) header = line + "\n";
    first = false;
    // from is included and to is not, so neighbouring ranges share no row.
    if (!timed || time < from || time >= to) continue;
    // Only the time is rewritten; the line from its first comma on is kept as it was.
    rows.push_back(query_form + line.substr(field.size()) + "\n");
    // Dropping the front keeps the last rows in file order, which are the newest when the file
    // runs oldest first; a limit of 0 leaves none.
    if (rows.size() > limit) rows.pop_front();
  }
  for (const std::string& row : rows) header += row;
  return header;
}

User_File_Report Report_User_File(const std::string& csv) {
  User_File_Report report;
  std::size_t at = 0;
  std::size_t number = 0;
  std::string line;
  while (Next_Csv_Line(csv, &at, &line)) {
    ++number;
    const std::string field = First_Field(line);
    std::int64_t time = 0;
    std::string query_form;
    if (Read_Row_Time(field, &time, &query_form)) {
      // The first row sets both ends, as a starting 0 would stay the earliest; after it, rows may
      // come in any order.
      report.first = report.rows == 0 ? time : std::min(report.first, time);
      report.last = report.rows == 0 ? time : std::max(report.last, time);
      ++report.rows;
      continue;
    }
    // number has already counted these lines, so a later skip is still reported at its own place.
    if (number == 1 || line.empty()) continue;
    if (report.skipped++ == 0) {
      report.first_skip = "line " + std::to_string(number) + ": \"" +
                          field.substr(0, Quoted_Field_Limit) +
                          (field.size() > Quoted_Field_Limit ? "..." : "") + "\" is not a time";
    }
  }
  return report;
}

std::string Describe_User_File(const std::string& name, const User_File_Report& report) {
  std::string text = name + ": ";
  // Without rows, first and last are still 0 and stand for no time, so no span is given.
  if (report.rows == 0) {
    text += "no rows";
  } else {
    text += std::to_string(report.rows) + (report.rows == 1 ? " row, " : " rows, ") +
            Format_Time(report.first) + " to " + Format_Time(report.last);
  }
  if (report.skipped != 0) {
    text += ", " + std::to_string(report.skipped) + " skipped (first: " + report.first_skip + ")";
  }
  return text;
}
