#include "server/protocol/query_text.h"

#include <cstdio>

std::string Shown_Bytes(const std::string& text, std::size_t limit) {
  std::string shown;
  for (unsigned char c : text) {
    if (shown.size() >= limit) {
      shown += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown;
}
