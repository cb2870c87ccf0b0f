#include "server/sources/user_data.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "program_text/csv_lines.h"
#include "server/market/civil_time.h"
#include "server/system/files.h"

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

// The entries of folder whose names Is_Data_File_Name takes, in no order;
// false with the system's reason in code when folder cannot be read.
bool Data_File_Entries(const std::filesystem::path& folder,
                       std::vector<std::filesystem::directory_entry>* files,
                       std::error_code* code) {
  std::filesystem::directory_iterator entries(folder, *code);
  if (*code) return false;
  for (const auto& entry : entries) {
    if (Is_Data_File_Name(entry.path().filename().u8string())) files->push_back(entry);
  }
  return true;
}

// The first comma-separated field of line.
std::string First_Field(const std::string& line) { return line.substr(0, line.find(',')); }

// Reads a row's time and gives it in the query form. Common exports write
// dates with dashes and a "T" before the time, and often leave out the
// seconds; answers always write dots, a space and the seconds, as the
// library reads them.
bool Read_Row_Time(const std::string& field, std::int64_t* time, std::string* query_form) {
  std::string text = field;
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    text[4] = '.';
    text[7] = '.';
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
  }
  if (!Parse_Row_Time(text, time)) return false;
  *query_form = Format_Time(*time);
  return true;
}

// The UTF-8 byte-order mark some editors write at a file's start.
constexpr std::string_view Utf8_Mark = "\xEF\xBB\xBF";

bool Starts_With(const std::string& text, std::string_view start) {
  return text.compare(0, start.size(), start) == 0;
}

// The byte that ends the lines of csv from at: its first line end, a CR
// alone for a file with old Mac line ends, otherwise LF (a CR before it is
// dropped with it).
char Line_End(const std::string& csv, std::size_t at) {
  const std::size_t end = csv.find_first_of("\r\n", at);
  const bool cr_alone = end != std::string::npos && csv[end] == '\r' &&
                        (end + 1 == csv.size() || csv[end + 1] != '\n');
  return cr_alone ? '\r' : '\n';
}

static_assert(User_File_Limit * 2 <= UINT32_MAX, "a file's rows in the query form fit 32 bits");

// The most bytes of a skipped row's field quoted in the start-up report; the
// quote also ends at the first byte that is not printable ASCII, so no more
// of a file than a short printable piece ever reaches the log.
constexpr std::size_t Quoted_Field_Limit = 40;

// The printable beginning of field, at most Quoted_Field_Limit bytes, and
// "..." when the field goes on.
std::string Quoted_Field(const std::string& field) {
  std::size_t end = 0;
  while (end < field.size() && end < Quoted_Field_Limit && field[end] >= 0x20 &&
         field[end] < 0x7F) {
    ++end;
  }
  return field.substr(0, end) + (end < field.size() ? "..." : "");
}

// Where the file behind path is, when it is a file Load_User_Data serves: a
// regular file in dir or below it, itself or through links. Otherwise false,
// with unreadable set when the system could not say, and the reason in why.
bool Served_Path(const std::filesystem::path& dir, const std::filesystem::path& path,
                 std::filesystem::path* target, bool* unreadable, std::string* why) {
  std::error_code code;
  *target = std::filesystem::canonical(path, code);
  *unreadable = static_cast<bool>(code);
  if (code) {
    std::error_code link_code;
    const std::filesystem::path link = std::filesystem::read_symlink(path, link_code);
    *why = !link_code && code == std::errc::no_such_file_or_directory
               ? "a link to " + link.u8string() + ", which is not there"
               : "unreadable (" + code.message() + ")";
    return false;
  }
  const auto [dir_end, target_end] =
      std::mismatch(dir.begin(), dir.end(), target->begin(), target->end());
  if (dir_end != dir.end() || target_end == target->end()) {
    *why = "a link to " + target->u8string() + ", outside the folder";
    return false;
  }
  if (!std::filesystem::is_regular_file(*target, code)) {
    *unreadable = static_cast<bool>(code);
    *why = code ? "unreadable (" + code.message() + ")" : "not a regular file";
    return false;
  }
  return true;
}

// Reads a regular file whole, its size in size, or nothing when it is over
// limit bytes; false with the reason in why.
bool Read_User_File(const std::filesystem::path& path, std::size_t limit, std::string* contents,
                    std::uintmax_t* size, bool* unreadable, std::string* why) {
  switch (Read_Regular_File(path, limit, contents, size, why)) {
    case File_Read::Read:
      return true;
    case File_Read::Not_Regular:
      *unreadable = false;
      *why = "not a regular file";
      return false;
    case File_Read::Failed:
      break;
  }
  *unreadable = true;
  *why = "unreadable (" + *why + ")";
  return false;
}

// "64 MiB" for a whole number of MiB, "1000 bytes" otherwise.
std::string Size_Text(std::uintmax_t bytes) {
  constexpr std::uintmax_t mebibyte = std::uintmax_t{1024} * 1024;
  if (bytes != 0 && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Why a file of size bytes is not served, when taken bytes of other files
// are served already.
std::string Over_Limit(std::uintmax_t size, std::size_t taken, const User_Data_Limits& limits) {
  if (size > limits.file) {
    return Size_Text(size) + ", over the limit of " + Size_Text(limits.file) + " a file";
  }
  return Size_Text(size) + ", past the limit of " + Size_Text(limits.total) +
         " for all files together (" + Size_Text(taken) + " taken by the files before it)";
}

}  // namespace

bool Load_User_Data(const std::string& dir, const User_Data& before, const User_Data_Limits& limits,
                    User_Data* data, std::string* error, User_Data_Notes* notes) {
  std::error_code code;
  const std::filesystem::path folder =
      std::filesystem::canonical(std::filesystem::u8path(dir), code);
  std::vector<std::filesystem::directory_entry> entries;
  if (code || !Data_File_Entries(folder, &entries, &code)) {
    *error = "cannot read " + dir + ": " + code.message();
    return false;
  }
  // In the order of their names, so which files the total leaves out does
  // not depend on the order the system lists them in.
  std::sort(entries.begin(), entries.end());
  std::size_t total = 0;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().u8string();
    const std::size_t room = limits.total - total;
    const std::size_t limit = std::min(limits.file, room);
    std::filesystem::path target;
    bool unreadable = false;
    std::string why;
    std::string contents;
    std::uintmax_t size = 0;
    bool served = Served_Path(folder, entry.path(), &target, &unreadable, &why) &&
                  Read_User_File(target, limit, &contents, &size, &unreadable, &why);
    if (served && size > limit) {
      why = Over_Limit(size, total, limits);
      served = false;
    }
    if (served) {
      why = Refused_Text(contents);
      served = why.empty();
    }
    if (served) {
      total += contents.size();
      (*data)[name] = Index_User_File(contents);
      continue;
    }
    User_File_Note note{name, std::move(why)};
    const auto found = before.find(name);
    if (unreadable && found != before.end() && found->second.bytes <= room) {
      total += found->second.bytes;
      (*data)[name] = found->second;
      note.kept = true;
    }
    notes->push_back(std::move(note));
  }
  return true;
}

std::string User_Data_Stamp(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code code;
  std::vector<std::filesystem::directory_entry> entries;
  if (!Data_File_Entries(std::filesystem::u8path(dir), &entries, &code)) {
    return "cannot read: " + code.message();
  }
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().u8string();
    // A link's target, and the kind, size and times of what it reaches, so
    // a link moved elsewhere or a file made unreadable is loaded again.
    const std::string facts =
        std::filesystem::read_symlink(entry.path(), code).u8string() + File_Facts(entry.path());
    files[name] = facts;
  }
  std::string stamp;
  for (const auto& [name, facts] : files) {
    stamp.append(name).append(" ").append(facts).append("\n");
  }
  return stamp;
}

const User_File* Find_User_File(const User_Data& data, const std::string& symbol,
                                const std::string& suffix) {
  const auto found = data.find(symbol + "_" + suffix + ".csv");
  return found == data.end() ? nullptr : &found->second;
}

User_File Index_User_File(const std::string& csv) {
  User_File file;
  file.bytes = csv.size();
  User_File_Report& report = file.report;
  const auto skip = [&report](std::size_t number, const std::string& why) {
    if (report.skipped++ == 0) report.first_skip = "line " + std::to_string(number) + ": " + why;
  };
  std::size_t at = Starts_With(csv, Utf8_Mark) ? Utf8_Mark.size() : 0;
  const char line_end = Line_End(csv, at);
  std::size_t number = 0;
  std::string line;
  while (Next_Csv_Line(csv, &at, &line, line_end)) {
    ++number;
    if (line.find('\0') != std::string::npos) {
      skip(number, "holds a NUL byte");
      continue;
    }
    const std::string field = First_Field(line);
    std::int64_t time = 0;
    std::string query_form;
    if (Read_Row_Time(field, &time, &query_form)) {
      report.first = report.rows == 0 ? time : std::min(report.first, time);
      report.last = report.rows == 0 ? time : std::max(report.last, time);
      if (report.rows != 0 && time < file.index.back().time) file.in_order = false;
      ++report.rows;
      const std::size_t offset = file.rows.size();
      file.rows += query_form;
      file.rows.append(line, field.size());
      file.rows += '\n';
      // A file is at most User_File_Limit bytes, and writing a row's time in
      // the query form at most doubles the row, so its rows fit 32 bits.
      file.index.push_back({time, static_cast<std::uint32_t>(offset),
                            static_cast<std::uint32_t>(file.rows.size() - offset)});
      continue;
    }
    if (number == 1) file.header = line + "\n";
    if (number == 1 || line.empty()) continue;
    skip(number, "\"" + Quoted_Field(field) + "\" is not a time");
  }
  if (!file.in_order) {
    // The offsets follow the file's order, so they order rows of one time.
    std::sort(file.index.begin(), file.index.end(), [](const User_Row& a, const User_Row& b) {
      return a.time != b.time ? a.time < b.time : a.offset < b.offset;
    });
  }
  return file;
}

std::string Refused_Text(const std::string& csv) {
  const char* const refused = "UTF-16 text (save it as UTF-8)";
  if (Starts_With(csv, "\xFF\xFE") || Starts_With(csv, "\xFE\xFF")) return refused;
  // Without a mark, the first line of UTF-16 text, mostly ASCII, has a NUL
  // in every second byte, the odd ones or the even ones.
  const std::size_t end = std::min(csv.find('\n'), csv.size());
  if (end < 2) return "";
  bool even_nul = true;
  bool odd_nul = true;
  for (std::size_t i = 0; i < end; ++i) {
    if (csv[i] != '\0') (i % 2 == 0 ? even_nul : odd_nul) = false;
  }
  return even_nul || odd_nul ? refused : "";
}

std::string Rows_In_Range(const User_File& file, std::int64_t from, std::int64_t to,
                          std::size_t limit) {
  const auto by_time = [](const User_Row& row, std::int64_t time) { return row.time < time; };
  const auto first = std::lower_bound(file.index.begin(), file.index.end(), from, by_time);
  const auto last = std::lower_bound(first, file.index.end(), to, by_time);
  std::string answer = file.header;
  if (first >= last || limit == 0) return answer;
  if (file.in_order) {
    // The rows of the range follow each other in the file: one copy.
    const std::size_t count = std::min(static_cast<std::size_t>(last - first), limit);
    const User_Row& begin = *(last - static_cast<std::ptrdiff_t>(count));
    const User_Row& end = *(last - 1);
    answer.append(file.rows, begin.offset, end.offset + end.length - begin.offset);
    return answer;
  }
  std::vector<User_Row> rows(first, last);
  std::sort(rows.begin(), rows.end(),
            [](const User_Row& a, const User_Row& b) { return a.offset < b.offset; });
  const std::size_t count = std::min(rows.size(), limit);
  for (auto row = rows.end() - static_cast<std::ptrdiff_t>(count); row != rows.end(); ++row) {
    answer.append(file.rows, row->offset, row->length);
  }
  return answer;
}

std::string Describe_User_File(const std::string& name, const User_File_Report& report) {
  std::string text = name + ": ";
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
