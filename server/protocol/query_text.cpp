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

std::string Mask_Account(const std::string& text) {
  std::string masked = text;
  const std::string field = "account=";
  for (std::size_t at = masked.find(field); at != std::string::npos;
       at = masked.find(field, at + 1)) {
    if (at > 0 && masked[at - 1] != '?' && masked[at - 1] != '&') continue;
    const std::size_t end = masked.find('&', at);
    masked.replace(at + field.size(),
                   (end == std::string::npos ? masked.size() : end) - at - field.size(), "***");
  }
  return masked;
}
