#include "host/stream_table.h"

#include <cstdio>

namespace {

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
    lines.push_back(Cut(text + row.last, columns));
  }
  return lines;
}
