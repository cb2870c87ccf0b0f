// What --record stores under its directory and --replay reads back: two files
// of fixed names, so no request ever names a file.
//
// answers.rec holds one entry per answered query:
//   "ANSWER <byte count> <query line>\n", the answer's bytes as the upstream
//   server sent them (status line, headers, body), then "\n".
// lines.rec holds the streamed lines, one per line of the file:
//   "START\t<subscription line>" when a subscription is sent upstream, then
//   "LINE\t<milliseconds since that START>\t<subscription line>\t<data line>".
// The query line is stored with its account value masked (Mask_Account), and
// read back masked too, so a replayed query matches by its masked line.
// A later entry for the same query line replaces an earlier one, and a later
// START of a subscription replaces the lines recorded for it before.
// Each file holds at most Recording_File_Limit bytes: --record stops writing
// a file before an entry would take it past that, and --replay refuses a
// larger file, so whatever one records the other can read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr const char* Answers_File_Name = "answers.rec";
constexpr const char* Lines_File_Name = "lines.rec";

// The most bytes of one recorded answer, as the library reads at most.
constexpr std::size_t Recorded_Answer_Limit = std::size_t{64} * 1024 * 1024;

// The most bytes of one recording file, written or read.
constexpr std::uintmax_t Recording_File_Limit = std::uintmax_t{1024} * 1024 * 1024;

struct Recorded_Line {
  std::int64_t offset_ms;
  std::string line;
};

struct Recording {
  std::map<std::string, std::string> answers;               // by query line
  std::map<std::string, std::vector<Recorded_Line>> lines;  // by subscription line
};

// Where the recording's warnings go (the server's log); none until set.
void Set_Recording_Warnings(void (*warn)(const std::string& text));

// Where a recording file stops being readable: the damaged entry's first
// byte, its number counted from 1, and what is wrong with it.
struct Recording_Damage {
  std::size_t offset = 0;
  std::size_t entry = 0;
  std::string what;
};

// Reads dir's two files (a missing file counts as empty). False, with a
// one-line reason in error, when a file cannot be read or is over
// Recording_File_Limit; both sizes are looked at before either file is read.
// A file whose last entry was cut off, as a write that failed half-way leaves
// it, keeps its whole entries, and the cut-off bytes are a warning. A damaged
// entry keeps the entries before it, and is a warning that names the file,
// the entry's offset and number, and what is wrong.
bool Load_Recording(const std::string& dir, Recording* recording, std::string* error);

// Whether both files of dir can be opened for appending, creating them when
// missing; false with "cannot write <file>: <reason>" in error.
bool Check_Recording_Writable(const std::string& dir, std::string* error);

// Appends one entry; false when the file cannot be written. A failed or short
// write is cut back off the file, so the entries before it stay whole. The
// first failure is a warning with its reason, as is the first success after.
// An entry that would take its file past Recording_File_Limit is not written,
// nor is any later entry of that file: a warning says so once.
bool Record_Answer(const std::string& dir, const std::string& query_line,
                   const std::string& answer);
bool Record_Start(const std::string& dir, const std::string& subscription_line);
bool Record_Line(const std::string& dir, const std::string& subscription_line,
                 std::int64_t offset_ms, const std::string& line);

// The text form of both files, for tests and for reading a recording.
std::string Answer_Entry(const std::string& query_line, const std::string& answer);
std::string Start_Entry(const std::string& subscription_line);
std::string Line_Entry(const std::string& subscription_line, std::int64_t offset_ms,
                       const std::string& line);

// Reads the text of the two files into recording. False on a damaged entry,
// described in damage, with the entries before it read. An entry cut off at
// the end of text is left out and its bytes counted in torn: for answers, one
// whose first line or answer bytes run past the end; for lines, one without
// its line feed.
bool Read_Answers(const std::string& text, Recording* recording, std::size_t* torn,
                  Recording_Damage* damage);
bool Read_Lines(const std::string& text, Recording* recording, std::size_t* torn,
                Recording_Damage* damage);
