// Online_Subscribe: asks the server for a stream, one line per call.
#include <cstdio>
#include <cstring>

#include "common/query_arguments.h"
#include "common/server_interface.h"
#include "orvanta.h"
#include "platform.h"
#include "streaming/connection.h"
#include "streaming/kept_subscriptions.h"
#include "streaming/stream_state.h"

namespace {

// The wait for the connection, its connect and the send share this bound.
// It leaves a second of the ten a script may be held for the work that
// follows a missed deadline (closing a torn connection, the purge) and for a
// busy machine's scheduling.
constexpr int Subscribe_Limit_Ms = 9000;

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

// Only the key, the symbol, the instrument and the timeframe make the line.
void Send_Subscription(const Query_Arguments& arguments) {
  if (Refused_Kind(arguments.key)) return;
  const Deadline deadline = Deadline_In(Subscribe_Limit_Ms);
  const char* first_field =
      Stands_For_Symbol(arguments.instrument) ? arguments.symbol : arguments.instrument;
  char line[Subscription_Line_Size];
  const int length = std::snprintf(line, sizeof line, Subscription_Format, first_field,
                                   arguments.timeframe, arguments.key);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof line) return;
  if (Splits_In_Two(line, static_cast<std::size_t>(length))) return;
  if (!Subscribe_Line(line, static_cast<std::size_t>(length), deadline)) return;
  Purge_Expired_Stepwise(Result_Table, Result_Lock);
}

}  // namespace

ORVANTA_EXPORT int ORVANTA_CALL Online_Subscribe(
    int* /*reserved*/, const char16_t* key, const char16_t* symbol, int timeframe,
    const char16_t* usertime, const char16_t* lastopen, const char16_t* instrument,
    const char16_t* lastloaded, const char16_t* mtgmt, const char16_t* ver, int days,
    const char16_t* customstart, const char16_t* customend, const char16_t* company, int account) {
  Query_Arguments arguments;
  if (!Convert_Query_Arguments(key, symbol, timeframe, usertime, lastopen, instrument, lastloaded,
                               mtgmt, ver, days, customstart, customend, company, account,
                               arguments)) {
    return -1;
  }
  Send_Subscription(arguments);
  return 1;
}
