#include "server/sources/recording.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "program_text/int_text.h"
#include "server/protocol/query_text.h"
#include "server/system/files.h"

namespace {

// The longest byte count or milliseconds text an entry carries.
constexpr std::size_t Count_Text_Limit = 12;

std::string Path_In(const std::string& dir, const char* name) {
  return (std::filesystem::u8path(dir) / name).u8string();
}

void (*Warn)(const std::string& text) = nullptr;

void Warn_About(const std::string& text) {
  if (Warn != nullptr) Warn(text);
}

std::string Limit_Text() {
  return "the limit of a recording file, " + std::to_string(Recording_File_Limit) + " bytes (" +
         std::to_string(Recording_File_Limit >> 30) + " GiB)";
}

// Appends are serialised, so an entry is never interleaved with another and a
// file's failure state changes in one place.
std::mutex Append_Lock;
// The files whose last write failed, so a failure is told once.
std::set<std::string> Failing_Files;
// The files that reached the limit: nothing more is written to them.
std::set<std::string> Full_Files;

bool Append(const std::string& dir, const char* name, const char* what, const std::string& text) {
  const std::string path = Path_In(dir, name);
  std::lock_guard<std::mutex> guard(Append_Lock);
  if (Full_Files.count(path) != 0) return false;
  std::error_code code;
  const std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(path), code);
  // A file that cannot be looked at is left to the write to report.
  if (!code && (size > Recording_File_Limit || text.size() > Recording_File_Limit - size)) {
    Full_Files.insert(path);
    Warn_About(path + " has reached " + Limit_Text() + ": " + what +
               " are no longer recorded; the relay goes on");
    return false;
  }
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

std::string Over_Limit(const std::string& text_path, std::uintmax_t size) {
  return text_path + " is " + std::to_string(size) + " bytes, over " + Limit_Text();
}

// Whether a recording file, when there is one, is within the limit; false
// with the reason when it cannot be looked at or is over it.
bool Size_Within_Limit(const std::string& text_path, std::string* error) {
  const std::filesystem::path path = std::filesystem::u8path(text_path);
  std::error_code code;
  if (!std::filesystem::exists(path, code) && !code) return true;
  const std::uintmax_t size = std::filesystem::file_size(path, code);
  if (code) {
    *error = "cannot read " + text_path + ": " + code.message();
    return false;
  }
  if (size > Recording_File_Limit) {
    *error = Over_Limit(text_path, size);
    return false;
  }
  return true;
}

bool Read_File(const std::string& text_path, std::string* text, std::string* error) {
  const std::filesystem::path path = std::filesystem::u8path(text_path);
  std::error_code code;
  if (!std::filesystem::exists(path, code) && !code) return true;
  std::uintmax_t size = 0;
  std::string why;
  switch (Read_Regular_File(path, Recording_File_Limit, text, &size, &why)) {
    case File_Read::Read:
      // A file that grew past the limit since its size was looked at.
      if (size <= Recording_File_Limit) return true;
      *error = Over_Limit(text_path, size);
      return false;
    case File_Read::Not_Regular:
      *error = "cannot read " + text_path + ": not a regular file";
      return false;
    case File_Read::Failed:
      break;
  }
  *error = "cannot read " + text_path + ": " + why;
  return false;
}

bool Read_Count(const std::string& text, std::int64_t* value) {
  long long count = 0;
  if (text.size() > Count_Text_Limit ||
      !Read_Int(text, Int_Form::Loose, 0, std::numeric_limits<std::int64_t>::max(), &count)) {
    return false;
  }
  *value = count;
  return true;
}

bool Damaged(Recording_Damage* damage, std::size_t offset, std::size_t entry, std::string what) {
  *damage = {offset, entry, std::move(what)};
  return false;
}

// What a damaged file keeps, and where and how it is damaged.
std::string Damage_Text(const std::string& path, const Recording_Damage& damage) {
  std::string text = path;
  text += " is damaged at byte " + std::to_string(damage.offset);
  text += ", in entry " + std::to_string(damage.entry);
  text += ": " + damage.what + "; ";
  const std::size_t before = damage.entry - 1;
  if (before == 0) {
    text += "nothing of the file is replayed";
  } else if (before == 1) {
    text += "the entry before it is replayed, the rest is not";
  } else {
    text += "the " + std::to_string(before) + " entries before it are replayed, the rest is not";
  }
  return text;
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

bool Read_Answers(const std::string& text, Recording* recording, std::size_t* torn,
                  Recording_Damage* damage) {
  *torn = 0;
  std::size_t at = 0;
  for (std::size_t entry = 1; at < text.size(); ++entry) {
    const std::size_t header_end = text.find('\n', at);
    if (header_end == std::string::npos) {
      // A first line never finished: cut off, if it is the beginning of one.
      const std::size_t kept = std::min<std::size_t>(text.size() - at, 7);
      if (text.compare(at, kept, "ANSWER ", kept) != 0) {
        return Damaged(damage, at, entry, "it does not begin with ANSWER");
      }
      *torn = text.size() - at;
      return true;
    }
    if (text.compare(at, 7, "ANSWER ") != 0) {
      return Damaged(damage, at, entry, "it does not begin with ANSWER");
    }
    const std::size_t space = text.find(' ', at + 7);
    if (space == std::string::npos || space > header_end) {
      return Damaged(damage, at, entry, "its first line has no query line after the byte count");
    }
    std::int64_t size = 0;
    if (!Read_Count(text.substr(at + 7, space - at - 7), &size)) {
      return Damaged(damage, at, entry, "its byte count is not a number");
    }
    if (static_cast<std::size_t>(size) > Recorded_Answer_Limit) {
      return Damaged(damage, at, entry,
                     "its byte count " + std::to_string(size) + " is over the " +
                         std::to_string(Recorded_Answer_Limit) + " bytes of an answer");
    }
    const std::size_t body = header_end + 1;
    const std::size_t length = static_cast<std::size_t>(size);
    if (body + length >= text.size()) {
      *torn = text.size() - at;
      return true;
    }
    if (text[body + length] != '\n') {
      return Damaged(damage, at, entry,
                     "its " + std::to_string(length) + " bytes of answer end without a line feed");
    }
    // Recordings made before query lines were stored masked still match.
    recording->answers[Mask_Account(text.substr(space + 1, header_end - space - 1))] =
        text.substr(body, length);
    at = body + length + 1;
  }
  return true;
}

bool Read_Lines(const std::string& text, Recording* recording, std::size_t* torn,
                Recording_Damage* damage) {
  // Every entry ends with a line feed; what follows the last one was cut off.
  const std::size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  *torn = text.size() - whole;
  std::string wrong;
  std::size_t at = 0, entry = 1;
  for (; at < whole && wrong.empty(); ++entry) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.compare(0, 6, "START\t") == 0) {
      recording->lines[line.substr(6)].clear();
      at = end + 1;
      continue;
    }
    const std::size_t offset_end = line.find('\t', 5);
    const std::size_t subscription_end =
        offset_end == std::string::npos ? offset_end : line.find('\t', offset_end + 1);
    std::int64_t offset = 0;
    if (line.compare(0, 5, "LINE\t") != 0) {
      wrong = "it begins with neither START nor LINE";
    } else if (subscription_end == std::string::npos) {
      wrong = "it has no subscription line and line after its milliseconds";
    } else if (!Read_Count(line.substr(5, offset_end - 5), &offset)) {
      wrong = "its milliseconds are not a number";
    } else {
      recording->lines[line.substr(offset_end + 1, subscription_end - offset_end - 1)].push_back(
          {offset, line.substr(subscription_end + 1)});
      at = end + 1;
    }
  }
  // Lines arrive in order per connection; a stable sort keeps that order
  // where two share a millisecond.
  for (auto& [subscription, lines] : recording->lines) {
    std::stable_sort(
        lines.begin(), lines.end(),
        [](const Recorded_Line& a, const Recorded_Line& b) { return a.offset_ms < b.offset_ms; });
  }
  if (wrong.empty()) return true;
  *torn = 0;
  return Damaged(damage, at, entry - 1, std::move(wrong));
}

bool Load_Recording(const std::string& dir, Recording* recording, std::string* error) {
  std::error_code code;
  if (!std::filesystem::is_directory(std::filesystem::u8path(dir), code)) {
    *error = dir + " is not a directory";
    return false;
  }
  const std::string answers_path = Path_In(dir, Answers_File_Name);
  const std::string lines_path = Path_In(dir, Lines_File_Name);
  std::string answers, lines;
  if (!Size_Within_Limit(answers_path, error) || !Size_Within_Limit(lines_path, error) ||
      !Read_File(answers_path, &answers, error) || !Read_File(lines_path, &lines, error)) {
    return false;
  }
  using Reader = bool (*)(const std::string&, Recording*, std::size_t*, Recording_Damage*);
  const std::tuple<const std::string&, std::string&, Reader> files[] = {
      {answers_path, answers, Read_Answers}, {lines_path, lines, Read_Lines}};
  for (const auto& [path, text, read] : files) {
    std::size_t torn = 0;
    Recording_Damage damage;
    if (!read(text, recording, &torn, &damage)) {
      Warn_About(Damage_Text(path, damage));
    } else if (torn != 0) {
      Warn_About(path + " ends in an entry cut off while it was written: its last " +
                 std::to_string(torn) + (torn == 1 ? " byte is" : " bytes are") +
                 " ignored, the entries before it are replayed");
    }
    // The text is not needed once read.
    std::string().swap(text);
  }
  return true;
}

bool Check_Recording_Writable(const std::string& dir, std::string* error) {
  for (const char* name : {Answers_File_Name, Lines_File_Name}) {
    const std::string path = Path_In(dir, name);
    std::string reason;
    if (!Can_Append(std::filesystem::u8path(path), &reason)) {
      *error = "cannot write " + path + ": " + std::move(reason);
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
