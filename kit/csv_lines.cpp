/*
 * Splits CSV text one line per call, with the caller's offset as the only state between calls.
 */
#include "kit/csv_lines.h"

bool Next_Csv_Line(const std::string& csv, std::size_t* at, std::string* line) {
  // Not a test for equality, since an unterminated last line leaves *at at size + 1.
  if (*at >= csv.size()) return false;
  std::size_t end = csv.find('\n', *at);
  if (end == std::string::npos) end = csv.size();
  *line = csv.substr(*at, end - *at);
  *at = end + 1;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}
