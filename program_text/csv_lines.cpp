/*
 * Cuts text into lines, then a line into fields, with the caller holding the position between
 * calls.
 */
#include "program_text/csv_lines.h"

bool Next_Csv_Line(const std::string& csv, std::size_t* at, std::string* line, char line_end) {
  if (*at >= csv.size()) return false;
  std::size_t end = csv.find(line_end, *at);
  // This leaves *at past the end, so the next call returns false.
  if (end == std::string::npos) end = csv.size();
  *line = csv.substr(*at, end - *at);
  *at = end + 1;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

std::vector<std::string> Csv_Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = line.find(',', at);
    // Without a comma the count is huge and substr stops at the line's end; "a," gives "a" and "".
    fields.push_back(line.substr(at, comma - at));
    if (comma == std::string::npos) return fields;
    at = comma + 1;
  }
}
