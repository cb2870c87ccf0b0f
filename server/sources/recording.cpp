#include "server/sources/recording.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>

#include "server/protocol/query_text.h"
#include "server/system/files.h"

namespace {

// The most bytes of a recording file that is read back.
constexpr std::size_t Recording_File_Limit = std::size_t{1024} * 1024 * 1024;

std::string Path_In(const std::string& dir, const char* name) {
  return (std::filesystem::u8path(dir) / name).u8string();
}

void (*Warn)(const std::string& text) = nullptr;

void Warn_About(const std::string& text) {
  if (Warn != nullptr) Warn(text);
}

// Appends are serialised, so an entry is never interleaved with another and a
// file's failure state changes in one place.
std::mutex Append_Lock;
// The files whose last write failed, so a failure is told once.
std::set<std::string> Failing_Files;

bool Append(const std::string& dir, const char* name, const char* what, const std::string& text) {
  const std::string path = Path_In(dir, name);
  std::lock_guard<std::mutex> guard(Append_Lock);
  std::string reason;
  const bool written = Append_Whole(std::filesystem::u8path(path), text, &reason);
  const bool was_failing = Failing_Files.count(path) != 0;
  if (!written && !was_failing) {
    Failing_Files.insert(path);
    Warn_About("cannot write " + path + ": " + reason + "; " + what +
               " are no longer recorded until a write succeeds");
  } else if (written && was_failing) {
    Failing_Files.erase(path);
    Warn_About(path + " is written again; " + what + " are recorded again");
  }
  return written;
}

bool Read_File(const std::string& text_path, std::string* text, std::string* error) {
  const std::filesystem::path path = std::filesystem::u8path(text_path);
  std::error_code code;
  if (!std::filesystem::exists(path, code)) return true;
  const std::uintmax_t size = std::filesystem::file_size(path, code);
  if (code || size > Recording_File_Limit) {
    *error = text_path + " cannot be read or is too large";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot open " + text_path;
    return false;
  }
  text->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

bool Read_Count(const std::string& text, std::int64_t* value) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  *value = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0' && *value >= 0;
}

}  // namespace

std::string Answer_Entry(const std::string& query_line, const std::string& answer) {
  return "ANSWER " + std::to_string(answer.size()) + " " + Mask_Account(query_line) + "\n" +
         answer + "\n";
}

std::string Start_Entry(const std::string& subscription_line) {
  return "START\t" + subscription_line + "\n";
}

std::string Line_Entry(const std::string& subscription_line, std::int64_t offset_ms,
                       const std::string& line) {
  return "LINE\t" + std::to_string(offset_ms) + "\t" + subscription_line + "\t" + line + "\n";
}

bool Read_Answers(const std::string& text, Recording* recording, std::size_t* torn) {
  *torn = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t header_end = text.find('\n', at);
    if (header_end == std::string::npos) {
      // A first line never finished: cut off, if it is the beginning of one.
      const std::size_t kept = std::min<std::size_t>(text.size() - at, 7);
      if (text.compare(at, kept, "ANSWER ", kept) != 0) return false;
      *torn = text.size() - at;
      return true;
    }
    if (text.compare(at, 7, "ANSWER ") != 0) return false;
    const std::size_t space = text.find(' ', at + 7);
    if (space == std::string::npos || space > header_end) return false;
    std::int64_t size = 0;
    if (!Read_Count(text.substr(at + 7, space - at - 7), &size) ||
        static_cast<std::size_t>(size) > Recorded_Answer_Limit) {
      return false;
    }
    const std::size_t body = header_end + 1;
    const std::size_t length = static_cast<std::size_t>(size);
    if (body + length >= text.size()) {
      *torn = text.size() - at;
      return true;
    }
    if (text[body + length] != '\n') return false;
    // Recordings made before query lines were stored masked still match.
    recording->answers[Mask_Account(text.substr(space + 1, header_end - space - 1))] =
        text.substr(body, length);
    at = body + length + 1;
  }
  return true;
}

bool Read_Lines(const std::string& text, Recording* recording, std::size_t* torn) {
  // Every entry ends with a line feed; what follows the last one was cut off.
  const std::size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  *torn = text.size() - whole;
  std::size_t at = 0;
  while (at < whole) {
    const std::size_t end = text.find('\n', at);
    const std::string entry = text.substr(at, end - at);
    at = end + 1;
    if (entry.compare(0, 6, "START\t") == 0) {
      recording->lines[entry.substr(6)].clear();
      continue;
    }
    if (entry.compare(0, 5, "LINE\t") != 0) return false;
    const std::size_t offset_end = entry.find('\t', 5);
    if (offset_end == std::string::npos) return false;
    const std::size_t subscription_end = entry.find('\t', offset_end + 1);
    std::int64_t offset = 0;
    if (subscription_end == std::string::npos ||
        !Read_Count(entry.substr(5, offset_end - 5), &offset)) {
      return false;
    }
    recording->lines[entry.substr(offset_end + 1, subscription_end - offset_end - 1)].push_back(
        {offset, entry.substr(subscription_end + 1)});
  }
  // Lines arrive in order per connection; a stable sort keeps that order
  // where two share a millisecond.
  for (auto& [subscription, lines] : recording->lines) {
    std::stable_sort(
        lines.begin(), lines.end(),
        [](const Recorded_Line& a, const Recorded_Line& b) { return a.offset_ms < b.offset_ms; });
  }
  return true;
}

bool Load_Recording(const std::string& dir, Recording* recording, std::string* error) {
  std::error_code code;
  if (!std::filesystem::is_directory(std::filesystem::u8path(dir), code)) {
    *error = dir + " is not a directory";
    return false;
  }
  std::string answers, lines;
  if (!Read_File(Path_In(dir, Answers_File_Name), &answers, error) ||
      !Read_File(Path_In(dir, Lines_File_Name), &lines, error)) {
    return false;
  }
  std::size_t torn_answers = 0, torn_lines = 0;
  if (!Read_Answers(answers, recording, &torn_answers)) {
    *error = Path_In(dir, Answers_File_Name) + " is damaged";
    return false;
  }
  if (!Read_Lines(lines, recording, &torn_lines)) {
    *error = Path_In(dir, Lines_File_Name) + " is damaged";
    return false;
  }
  for (const auto& [name, torn] : {std::make_pair(Answers_File_Name, torn_answers),
                                   std::make_pair(Lines_File_Name, torn_lines)}) {
    if (torn == 0) continue;
    Warn_About(Path_In(dir, name) + " ends in an entry cut off while it was written: its last " +
               std::to_string(torn) + (torn == 1 ? " byte is" : " bytes are") +
               " ignored, the entries before it are replayed");
  }
  return true;
}

bool Check_Recording_Writable(const std::string& dir, std::string* error) {
  for (const char* name : {Answers_File_Name, Lines_File_Name}) {
    const std::string path = Path_In(dir, name);
    std::string reason;
    if (!Can_Append(std::filesystem::u8path(path), &reason)) {
      *error = "cannot write " + path + ": " + reason;
      return false;
    }
  }
  return true;
}

void Set_Recording_Warnings(void (*warn)(const std::string& text)) { Warn = warn; }

bool Record_Answer(const std::string& dir, const std::string& query_line,
                   const std::string& answer) {
  return Append(dir, Answers_File_Name, "answers", Answer_Entry(query_line, answer));
}

bool Record_Start(const std::string& dir, const std::string& subscription_line) {
  return Append(dir, Lines_File_Name, "lines", Start_Entry(subscription_line));
}

bool Record_Line(const std::string& dir, const std::string& subscription_line,
                 std::int64_t offset_ms, const std::string& line) {
  return Append(dir, Lines_File_Name, "lines", Line_Entry(subscription_line, offset_ms, line));
}
