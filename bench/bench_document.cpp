/*
 * Reads the whole document into memory, swaps the text between the two markers and writes
 * everything back; the markers themselves stay, so a later run can replace the section again.
 */
#include "bench/bench_document.h"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>

Section_Outcome Write_Section(const std::string& document, const char* begin_marker,
                              const char* end_marker, const std::string& section) {
  std::ifstream in(document, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  const std::size_t begin = page.find(begin_marker);
  const std::size_t end = page.find(end_marker);
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    return Section_Outcome::No_Markers;
  }
  // Starting past the marker keeps it out of the replaced range.
  const std::size_t from = begin + std::strlen(begin_marker);
  page.replace(from, end - from, "\n\n" + section + "\n");
  std::ofstream out(document, std::ios::binary | std::ios::trunc);
  out << page;
  return out ? Section_Outcome::Written : Section_Outcome::Not_Written;
}
