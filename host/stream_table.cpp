#include "host/stream_table.h"

#include <cstdio>

namespace {

// What stands for the left-out middle of a last line too long for its room;
// ASCII, so that every console shows it in one column.
constexpr const char* Middle_Mark = "~";
constexpr std::size_t Middle_Mark_Columns = 1;
// Below this room a line's middle is not left out: the end is cut instead.
constexpr std::size_t Shortest_Middle_Cut = 12;

// Keeps the first columns characters of text, reading it as UTF-8, and turns
// control characters into spaces, as a tab or carriage return in a line would
// move the cursor off the table.
std::string Cut(const std::string& text, std::size_t columns) {
  std::string out;
  std::size_t used = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool continues = (byte & 0xc0) == 0x80;
    if (!continues && used++ == columns) break;
    out.push_back(byte < 0x20 || byte == 0x7f ? ' ' : c);
  }
  return out;
}

// The number of columns text takes, reading it as UTF-8.
std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return columns;
}

// The last columns characters of text, reading it as UTF-8.
std::string Last_Columns(const std::string& text, std::size_t columns) {
  std::size_t at = text.size();
  std::size_t taken = 0;
  while (at > 0 && taken < columns) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80) ++taken;
  }
  return text.substr(at);
}

// A line cut to columns by leaving out its middle: a line's newest prices
// stand at its end, so the end stays whole and the start shows which line it
// is. Too narrow for that, the end is cut as any text is.
std::string Cut_Middle(const std::string& text, std::size_t columns) {
  if (Columns(text) <= columns || columns < Shortest_Middle_Cut) return Cut(text, columns);
  const std::size_t head = columns / 3;
  const std::size_t tail = columns - head - Middle_Mark_Columns;
  return Cut(text, head) + Middle_Mark + Cut(Last_Columns(text, tail), tail);
}

}  // namespace

std::vector<std::string> Table_Lines(const std::string& status, const std::vector<Table_Row>& rows,
                                     int width) {
  // One column stays free: some consoles move to the next line as soon as the
  // last column is written, and the redraw would then climb too few lines.
  const std::size_t columns =
      static_cast<std::size_t>((width > 0 ? width : Default_Console_Width) - 1);
  std::vector<std::string> lines;
  lines.push_back(Cut(status, columns));
  char text[96];
  std::snprintf(text, sizeof text, "%-9s %7s %7s  %s", "key", "updates", "age", "last line");
  lines.push_back(Cut(text, columns));
  for (const Table_Row& row : rows) {
    std::snprintf(text, sizeof text, "%-9s %7ld %7s  ", row.key.c_str(), row.updates,
                  row.age.c_str());
    // The last line fills what the row's start leaves.
    const std::string start = Cut(text, columns);
    const std::size_t room = columns - Columns(start);
    lines.push_back(start + Cut_Middle(row.last, room));
  }
  return lines;
}
