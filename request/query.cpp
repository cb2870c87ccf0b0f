// Query submission: files a query line in the request queue.
#include "common/query_arguments.h"
#include "common/server_interface.h"
#include "orvanta.h"
#include "platform.h"
#include "request/query_line.h"
#include "request/request_state.h"
#include "request/results.h"

namespace {

// Files the request under its key, replacing a pending one, then purges
// expired results. A new key that finds the queue full gets the no-data text
// as its result at once. False, with nothing filed, when memory ran out.
bool Queue_Request(const Query_Arguments& arguments) {
  char line[Query_Line_Capacity];
  if (!Build_Query_Line(arguments, line)) return false;
  // A pending request never expires, so its lifetime is immaterial.
  Keyed_Record* request = Make_Record(arguments.key, line, 0);
  if (request == nullptr) return false;
  bool full = false;
  bool queued = false;
  bool makes_buckets = false;
  {
    Lock_Hold hold(Queue_Lock);
    // A request that replaces a pending one takes no more room.
    full = Record_Count(Request_Queue) >= Queue_Record_Limit &&
           Find_Record(Request_Queue, arguments.key) == nullptr;
    if (!full) queued = Put_Record(Request_Queue, request);
    makes_buckets = Claim_Bucket_Making(Request_Queue);
  }
  if (!queued) Release_Record(request);
  if (makes_buckets) Make_Claimed_Buckets(Request_Queue, Queue_Lock);
  // A full queue still answers every query, at once.
  if (full) return File_Result(Make_Record(arguments.key, No_Data_Text, Result_Lifetime));
  if (!queued) return false;
  Purge_Expired_Stepwise(Result_Table, Result_Lock);
  return true;
}

}  // namespace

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
