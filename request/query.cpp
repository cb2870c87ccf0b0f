#include "request/query.h"

#include "common/text.h"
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
  char narrow_key[Key_Limit + 1], narrow_symbol[Symbol_Limit + 1];
  char narrow_usertime[Time_Limit + 1], narrow_lastopen[Time_Limit + 1];
  char narrow_instrument[Instrument_Limit + 1], narrow_lastloaded[Time_Limit + 1];
  char narrow_mtgmt[Mtgmt_Limit + 1], narrow_ver[Ver_Limit + 1];
  char narrow_customstart[Time_Limit + 1], narrow_customend[Time_Limit + 1];
  char narrow_company[Company_Limit + 1];
  const struct {
    const char16_t* text;
    std::size_t limit;
    char* out;
  } texts[] = {
      {key, Key_Limit, narrow_key},
      {symbol, Symbol_Limit, narrow_symbol},
      {usertime, Time_Limit, narrow_usertime},
      {lastopen, Time_Limit, narrow_lastopen},
      {instrument, Instrument_Limit, narrow_instrument},
      {lastloaded, Time_Limit, narrow_lastloaded},
      {mtgmt, Mtgmt_Limit, narrow_mtgmt},
      {ver, Ver_Limit, narrow_ver},
      {customstart, Time_Limit, narrow_customstart},
      {customend, Time_Limit, narrow_customend},
      {company, Company_Limit, narrow_company},
  };
  // Every text is checked before any is converted or anything is filed.
  for (const auto& text : texts) {
    if (text.text == nullptr) return -1;
  }
  for (const auto& text : texts) Narrow_Text(text.text, text.limit, text.out);
  const Query_Texts narrow{
      narrow_key,         narrow_symbol,     timeframe,      narrow_usertime, narrow_lastopen,
      narrow_instrument,  narrow_lastloaded, narrow_mtgmt,   narrow_ver,      days,
      narrow_customstart, narrow_customend,  narrow_company, account};
  // Only running out of memory can keep a request from being filed.
  return Queue_Request(narrow) ? 1 : -1;
}
