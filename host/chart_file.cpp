#include "host/chart_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

bool Write_Chart_File(const std::string& path, const std::string& svg, std::string* reason) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *reason = std::generic_category().message(errno);
    return false;
  }
  const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
  const int write_error = errno;
  // A full disk may show only when the buffered rest goes out at the close.
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  const int error = written ? errno : write_error;
  *reason = error != 0 ? std::generic_category().message(error) : "the write failed";
  return false;
}
