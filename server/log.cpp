#include "server/log.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "server/calendar.h"
#include "server/http_request.h"

namespace {

// The most characters of a client's text shown in one log line: more than
// the longest query line the library sends (963), so those show whole.
constexpr std::size_t Log_Text_Limit = 1024;

bool Logging = true;

}  // namespace

void Set_Logging(bool on) { Logging = on; }

void Log_Event(const char* side, const std::string& peer, const std::string& text) {
  if (!Logging) return;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::printf("%s %s %s %s\n", Format_Time_Ms(now).c_str(), side, peer.c_str(), text.c_str());
  std::fflush(stdout);
}

void Log_Warning(const std::string& text) {
  std::fprintf(stderr, "orvanta-server: warning: %s\n", text.c_str());
  std::fflush(stderr);
}

std::string Log_Safe(const std::string& text) {
  const std::string shown = Mask_Account(text);
  std::string safe;
  for (unsigned char c : shown) {
    if (safe.size() >= Log_Text_Limit) {
      safe += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      safe.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      safe += escaped;
    }
  }
  return safe;
}
