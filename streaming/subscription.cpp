// Online_Subscribe: asks the server for a stream, one line per call.
#include <cstdio>
#include <cstring>

#include "common/server_interface.h"
#include "common/text.h"
#include "platform.h"
#include "streaming/connection.h"
#include "streaming/stream_state.h"

namespace {

// Holds the longest line the limits allow (43 bytes) and its NUL.
constexpr std::size_t Subscription_Line_Size = 64;

// The wait for the connection, its connect and the send share this bound,
// so a script is back within it whatever the server does.
constexpr int Subscribe_Limit_Ms = 10000;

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

void Send_Subscription(const char* key, const char* symbol, const char* instrument, int timeframe) {
  if (Refused_Kind(key)) return;
  const Deadline deadline = Deadline_In(Subscribe_Limit_Ms);
  const char* first_field = Stands_For_Symbol(instrument) ? symbol : instrument;
  char line[Subscription_Line_Size];
  const int length =
      std::snprintf(line, sizeof line, Subscription_Format, first_field, timeframe, key);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof line) return;
  First_Connect(deadline);
  if (!Send_Line(line, static_cast<std::size_t>(length), deadline)) return;
  Lock_Hold hold(Result_Lock);
  Purge_Expired(Result_Table);
}

}  // namespace

ORVANTA_EXPORT int ORVANTA_CALL
Online_Subscribe(int* /*reserved*/, const char16_t* key, const char16_t* symbol, int timeframe,
                 const char16_t* usertime, const char16_t* lastopen, const char16_t* instrument,
                 const char16_t* lastloaded, const char16_t* mtgmt, const char16_t* ver,
                 int /*days*/, const char16_t* customstart, const char16_t* customend,
                 const char16_t* company, int /*account*/) {
  for (const char16_t* text : {key, symbol, instrument, ver, company, mtgmt, usertime, lastopen,
                               lastloaded, customstart, customend}) {
    if (text == nullptr) return -1;
  }
  char narrow_key[Key_Limit + 1];
  char narrow_symbol[Symbol_Limit + 1];
  char narrow_instrument[Instrument_Limit + 1];
  Narrow_Text(key, Key_Limit, narrow_key);
  Narrow_Text(symbol, Symbol_Limit, narrow_symbol);
  Narrow_Text(instrument, Instrument_Limit, narrow_instrument);
  Send_Subscription(narrow_key, narrow_symbol, narrow_instrument, timeframe);
  return 1;
}
