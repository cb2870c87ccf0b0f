// The stream command's live table, laid out as text lines for a console of a
// given width.
#pragma once

#include <string>
#include <vector>

struct Table_Row {
  std::string key;
  long updates = 0;
  std::string age;   // "-" before the first line
  std::string last;  // the last line picked up
};

// The width assumed when the console will not tell its own.
constexpr int Default_Console_Width = 80;

// The status line, the heading and one line per row, without line ends, each
// cut to fit width columns so that none wraps and the table can be redrawn
// over itself; a width of 0 or less means Default_Console_Width.
std::vector<std::string> Table_Lines(const std::string& status, const std::vector<Table_Row>& rows,
                                     int width);
