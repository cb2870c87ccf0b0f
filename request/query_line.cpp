/*
 * Turns converted arguments into one request line. Build_Query_Line checks each text against its
 * limit, percent-encodes it into a buffer of its own, then prints the server path, the encoded
 * texts and the three numbers through one format string. The buffers belong to the call or to its
 * caller, so nothing is kept from one line to the next.
 */
#include "request/query_line.h"

#include <cstdio>
#include <cstring>

#include "common/server_interface.h"

namespace {

// The encoded form of a text of at most limit characters.
template <std::size_t limit>
struct Encoded {
  // One byte can grow to three, as "/" does to "%2F", and one more holds the terminator: a limit
  // of 10 needs 31.
  char text[3 * limit + 1];
};

bool Passes_Unencoded(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

}  // namespace

const char* Server_Path_For(const char* key) {
  // A key too short to hold a kind letter gets the default path, as does a letter the table lacks.
  if (std::strlen(key) > Kind_Letter_Index) {
    for (const Server_Path& entry : Server_Paths) {
      if (entry.kind == key[Kind_Letter_Index]) return entry.path;
    }
  }
  return Default_Server_Path;
}

void Url_Encode(const char* text, char* out) {
  static const char hex_digits[] = "0123456789ABCDEF";
  // Read as unsigned, a byte of 0x80 or more shifts to an index from 8 to 15; as a signed char it
  // could give a negative one.
  for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); *byte != 0;
       ++byte) {
    if (Passes_Unencoded(*byte)) {
      *out++ = static_cast<char>(*byte);
    } else {
      *out++ = '%';
      *out++ = hex_digits[*byte >> 4];
      *out++ = hex_digits[*byte & 0x0F];
    }
  }
  *out = '\0';
}

bool Build_Query_Line(const Query_Arguments& arguments, char (&line)[Query_Line_Capacity]) {
  Encoded<Symbol_Limit> symbol;
  Encoded<Time_Limit> usertime, lastopen, lastloaded, customstart, customend;
  Encoded<Instrument_Limit> instrument;
  Encoded<Mtgmt_Limit> mtgmt;
  Encoded<Ver_Limit> ver;
  Encoded<Company_Limit> company;
  // The texts come cut to their limits; a longer one would not fit its buffer.
  const struct {
    const char* text;
    std::size_t limit;
    char* out;
  } fields[] = {
      {arguments.symbol, Symbol_Limit, symbol.text},
      {arguments.usertime, Time_Limit, usertime.text},
      {arguments.lastopen, Time_Limit, lastopen.text},
      {arguments.instrument, Instrument_Limit, instrument.text},
      {arguments.lastloaded, Time_Limit, lastloaded.text},
      {arguments.mtgmt, Mtgmt_Limit, mtgmt.text},
      {arguments.ver, Ver_Limit, ver.text},
      {arguments.customstart, Time_Limit, customstart.text},
      {arguments.customend, Time_Limit, customend.text},
      {arguments.company, Company_Limit, company.text},
  };
  for (const auto& field : fields) {
    if (std::strlen(field.text) > field.limit) return false;
    Url_Encode(field.text, field.out);
  }
  // snprintf matches by position, so this order must change together with Query_Format.
  const int length =
      std::snprintf(line, Query_Line_Capacity, Query_Format, Server_Path_For(arguments.key),
                    symbol.text, arguments.timeframe, usertime.text, lastopen.text, instrument.text,
                    lastloaded.text, mtgmt.text, ver.text, arguments.days, customstart.text,
                    customend.text, company.text, arguments.account);
  // snprintf returns the length the whole line needs, so 1024 or more means it was cut.
  return length >= 0 && static_cast<std::size_t>(length) < Query_Line_Capacity;
}
