#include "streaming/subscription_line.h"

#include <cstdio>
#include <cstring>

#include "common/server_interface.h"

namespace {

bool Refused_Kind(const char* key) {
  return std::strlen(key) > Kind_Letter_Index &&
         std::strchr(Refused_Kinds, key[Kind_Letter_Index]) != nullptr;
}

bool Stands_For_Symbol(const char* instrument) {
  for (const char* word : Auto_Instruments) {
    if (std::strcmp(instrument, word) == 0) return true;
  }
  return false;
}

// Whether the line holds a line end before its own: a field that carries one
// would make two lines, the second of the caller's making.
bool Splits_In_Two(const char* line, std::size_t length) {
  const std::size_t own_end = std::strlen("\r\n");
  for (std::size_t i = 0; i + own_end < length; ++i) {
    if (line[i] == '\r' || line[i] == '\n') return true;
  }
  return false;
}

}  // namespace

// Only the key, the symbol, the instrument and the timeframe make the line.
std::size_t Subscription_Line(const Query_Arguments& arguments,
                              char (&line)[Subscription_Line_Size]) {
  line[0] = '\0';
  if (Refused_Kind(arguments.key)) return 0;
  const char* first_field =
      Stands_For_Symbol(arguments.instrument) ? arguments.symbol : arguments.instrument;
  const int length = std::snprintf(line, sizeof line, Subscription_Format, first_field,
                                   arguments.timeframe, arguments.key);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof line ||
      Splits_In_Two(line, static_cast<std::size_t>(length))) {
    line[0] = '\0';
    return 0;
  }
  return static_cast<std::size_t>(length);
}
