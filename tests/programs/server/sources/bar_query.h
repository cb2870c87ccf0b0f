// A bars request's decoded query, as a script's request for a range sends it:
// the synthetic answers and the users' files are both asked with it.
#pragma once

#include <string>

#include "server/protocol/http_request.h"

inline Query_Values Bar_Query(const std::string& symbol, int timeframe, const std::string& start,
                              const std::string& end) {
  return {{"symbol", symbol},
          {"timeframe", std::to_string(timeframe)},
          {"usertime", "2026.12.01 00:00:00"},
          {"customstart", start},
          {"customend", end}};
}
