/*
 * Lists each text argument with its limit and its field of out in one table, then walks the table
 * twice, first for nulls, then to narrow.
 */
#include "common/query_arguments.h"

bool Convert_Query_Arguments(const char16_t* key, const char16_t* symbol, int timeframe,
                             const char16_t* usertime, const char16_t* lastopen,
                             const char16_t* instrument, const char16_t* lastloaded,
                             const char16_t* mtgmt, const char16_t* ver, int days,
                             const char16_t* customstart, const char16_t* customend,
                             const char16_t* company, int account, Query_Arguments& out) {
  // A row's limit must match its field's size of limit + 1 bytes, since a text that long gets its
  // NUL at narrow[limit].
  const struct {
    const char16_t* text;
    std::size_t limit;
    char* narrow;
  } texts[] = {
      {key, Key_Limit, out.key},
      {symbol, Symbol_Limit, out.symbol},
      {usertime, Time_Limit, out.usertime},
      {lastopen, Time_Limit, out.lastopen},
      {instrument, Instrument_Limit, out.instrument},
      {lastloaded, Time_Limit, out.lastloaded},
      {mtgmt, Mtgmt_Limit, out.mtgmt},
      {ver, Ver_Limit, out.ver},
      {customstart, Time_Limit, out.customstart},
      {customend, Time_Limit, out.customend},
      {company, Company_Limit, out.company},
  };
  // Every text is checked before any is converted.
  for (const auto& text : texts) {
    if (text.text == nullptr) return false;
  }
  // A text with a code unit above U+00FF within its limit becomes an empty field, and the call
  // still returns true.
  for (const auto& text : texts) Narrow_Text(text.text, text.limit, text.narrow);
  out.timeframe = timeframe;
  out.days = days;
  out.account = account;
  return true;
}
