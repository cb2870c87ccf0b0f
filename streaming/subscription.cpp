// Online_Subscribe: asks the server for a stream, one line per call.
#include "common/query_arguments.h"
#include "orvanta.h"
#include "platform.h"
#include "streaming/connection.h"
#include "streaming/kept_subscriptions.h"
#include "streaming/stream_state.h"
#include "streaming/subscription_line.h"

namespace {

// The wait for the connection, its connect and the send share this bound.
// It leaves a second of the ten a script may be held for the work that
// follows a missed deadline (closing a torn connection, the purge) and for a
// busy machine's scheduling.
constexpr int Subscribe_Limit_Ms = 9000;

void Send_Subscription(const Query_Arguments& arguments) {
  const Deadline deadline = Deadline_In(Subscribe_Limit_Ms);
  char line[Subscription_Line_Size];
  const std::size_t length = Subscription_Line(arguments, line);
  if (length == 0) return;
  if (!Subscribe_Line(line, length, deadline)) return;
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
