#include "request/query.h"

#include "common/text.h"
#include "platform.h"
#include "request/request_state.h"

bool Queue_Request(const Query_Texts& texts) {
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
  const char16_t* texts[] = {key,   symbol, usertime,    lastopen,  instrument, lastloaded,
                             mtgmt, ver,    customstart, customend, company};
  for (const char16_t* text : texts) {
    if (text == nullptr) return -1;
  }
  char narrow_key[Key_Limit + 1], narrow_symbol[Symbol_Limit + 1];
  char narrow_usertime[Time_Limit + 1], narrow_lastopen[Time_Limit + 1];
  char narrow_instrument[Instrument_Limit + 1], narrow_lastloaded[Time_Limit + 1];
  char narrow_mtgmt[Mtgmt_Limit + 1], narrow_ver[Ver_Limit + 1];
  char narrow_customstart[Time_Limit + 1], narrow_customend[Time_Limit + 1];
  char narrow_company[Company_Limit + 1];
  Narrow_Text(key, Key_Limit, narrow_key);
  Narrow_Text(symbol, Symbol_Limit, narrow_symbol);
  Narrow_Text(usertime, Time_Limit, narrow_usertime);
  Narrow_Text(lastopen, Time_Limit, narrow_lastopen);
  Narrow_Text(instrument, Instrument_Limit, narrow_instrument);
  Narrow_Text(lastloaded, Time_Limit, narrow_lastloaded);
  Narrow_Text(mtgmt, Mtgmt_Limit, narrow_mtgmt);
  Narrow_Text(ver, Ver_Limit, narrow_ver);
  Narrow_Text(customstart, Time_Limit, narrow_customstart);
  Narrow_Text(customend, Time_Limit, narrow_customend);
  Narrow_Text(company, Company_Limit, narrow_company);
  const Query_Texts narrow{
      narrow_key,         narrow_symbol,     timeframe,      narrow_usertime, narrow_lastopen,
      narrow_instrument,  narrow_lastloaded, narrow_mtgmt,   narrow_ver,      days,
      narrow_customstart, narrow_customend,  narrow_company, account};
  // Only running out of memory can keep a request from being filed.
  return Queue_Request(narrow) ? 1 : -1;
}
