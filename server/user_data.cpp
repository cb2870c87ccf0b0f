#include "server/user_data.h"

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
    if (code || size > User_File_Limit || total + size > User_Data_Limit) {
      *error = name + " is too large (at most " + std::to_string(User_File_Limit) +
               " bytes a file, " + std::to_string(User_Data_Limit) + " in all)";
      return false;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (contents.size() > User_File_Limit) contents.resize(User_File_Limit);
    total += contents.size();
    (*data)[name] = std::move(contents);
  }
  return true;
}

const std::string* Find_User_File(const User_Data& data, const std::string& symbol,
                                  const std::string& suffix) {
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
    std::int64_t time = 0;
    const bool timed = Parse_Time(First_Field(line), &time);
    if (first && !timed) header = line + "\n";
    first = false;
    if (!timed || time < from || time >= to) continue;
    rows.push_back(line + "\n");
    if (rows.size() > limit) rows.pop_front();
  }
  for (const std::string& row : rows) header += row;
  return header;
}
