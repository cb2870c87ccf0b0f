#include "request/query.h"

#include "common/query_arguments.h"
#include "request/request_state.h"

bool Queue_Request(const Query_Arguments& texts) {
  char line[Query_Line_Capacity];
  if (!Build_Query_Line(texts, line)) return false;
  // A pending request never expires, so its lifetime is immaterial.
  Keyed_Record* request = Make_Record(texts.key, line, 0);
  if (request == nullptr) return false;
  {
    Lock_Hold hold(Queue_Lock);
    if (!Put_Record(Request_Queue, request)) {
      Release_Record(request);
      return false;
    }
  }
  Lock_Hold hold(Result_Lock);
  Purge_Expired(Result_Table);
  return true;
}

ORVANTA_EXPORT int ORVANTA_CALL Send_Query(int* reserved, const char16_t* key,
                                           const char16_t* symbol, int timeframe,
                                           const char16_t* usertime, const char16_t* lastopen,
                                           const char16_t* instrument, const char16_t* lastloaded,
                                           const char16_t* mtgmt, const char16_t* ver, int days,
                                           const char16_t* customstart, const char16_t* customend,
                                           const char16_t* company, int account) {
  (void)reserved;
  Query_Arguments arguments;
  if (!Convert_Query_Arguments(key, symbol, timeframe, usertime, lastopen, instrument, lastloaded,
                               mtgmt, ver, days, customstart, customend, company, account,
                               arguments)) {
    return -1;
  }
  // Only running out of memory can keep a request from being filed.
  return Queue_Request(arguments) ? 1 : -1;
}
