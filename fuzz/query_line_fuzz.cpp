// The query line carries every text so that the server decodes exactly what
// the script sent: letters and digits as they are, every other byte as %XX.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "common/server_interface.h"
#include "fuzz_check.h"
#include "request/query_line.h"

namespace {

// Plain ASCII ranges keep the locale out of it, and a byte above 0x7F fails all three whether char
// is signed or not.
bool Letter_Or_Digit(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

// Only capital hex digits count: 'a' gives -1, so Decode refuses "%2f" and the builder is held to
// "%2F".
int Hex_Digit(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// Decodes a value of the query string, or fails on anything but a letter, a
// digit or %XX of a byte that is neither.
bool Decode(const std::string& value, std::string* decoded) {
  decoded->clear();
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] != '%') {
      if (!Letter_Or_Digit(value[at])) return false;
      decoded->push_back(value[at]);
      continue;
    }
    // Both digits must lie inside the value. For "%4" the size is 2 and at + 2 is 2, so it fails
    // here before value[at + 2] is read.
    if (at + 2 >= value.size()) return false;
    const int high = Hex_Digit(value[at + 1]);
    const int low = Hex_Digit(value[at + 2]);
    if (high < 0 || low < 0) return false;
    const char byte = static_cast<char>(high * 16 + low);
    // "%41" is refused because 'A' must stand as itself. Each text therefore has exactly one
    // accepted spelling.
    if (Letter_Or_Digit(byte)) return false;
    decoded->push_back(byte);
    // Skips the two digits; the loop's own step skips the percent sign.
    at += 2;
  }
  return true;
}

// Starting with one empty piece makes n separators give n + 1 pieces, empty ones included. A stray
// or trailing '&' therefore changes the count that the caller checks.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces(1);
  for (const char byte : text) {
    if (byte == separator) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(byte);
    }
  }
  return pieces;
}

// A text as the conversion hands it on: a C string of at most limit bytes,
// so it ends at its first NUL.
std::string Consume_Text(FuzzedDataProvider& input, std::size_t limit) {
  return input.ConsumeRandomLengthString(limit).c_str();
}

// The array's size is deduced, and one char is kept for the NUL. With size 4, "abcde" becomes
// "abc" and "ab" gets its NUL at index 2.
template <std::size_t size>
void Copy_Text(const std::string& text, char (&out)[size]) {
  text.copy(out, size - 1);
  out[text.size() < size - 1 ? text.size() : size - 1] = '\0';
}

// The path of the kind letter, the key's fourth character, if it has one.
std::string Expected_Path(const std::string& key) {
  // The length is checked before the index, so a short key falls through to the default path, as
  // does a letter that no entry has.
  if (key.size() > Kind_Letter_Index) {
    for (const Server_Path& entry : Server_Paths) {
      if (entry.kind == key[Kind_Letter_Index]) return entry.path;
    }
  }
  return Default_Server_Path;
}

// Values with encoded unset are compared as they stand: the minus sign of a negative number would
// make Decode fail.
struct Parameter {
  const char* name;
  std::string value;
  bool encoded;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The order of these reads decides which input bytes become which argument, so changing it gives
  // saved inputs another meaning.
  const std::string key = Consume_Text(input, Key_Limit);
  const std::string symbol = Consume_Text(input, Symbol_Limit);
  const std::string usertime = Consume_Text(input, Time_Limit);
  const std::string lastopen = Consume_Text(input, Time_Limit);
  const std::string instrument = Consume_Text(input, Instrument_Limit);
  const std::string lastloaded = Consume_Text(input, Time_Limit);
  const std::string mtgmt = Consume_Text(input, Mtgmt_Limit);
  const std::string ver = Consume_Text(input, Ver_Limit);
  const std::string customstart = Consume_Text(input, Time_Limit);
  const std::string customend = Consume_Text(input, Time_Limit);
  const std::string company = Consume_Text(input, Company_Limit);
  const int timeframe = input.ConsumeIntegral<int>();
  const int days = input.ConsumeIntegral<int>();
  const int account = input.ConsumeIntegral<int>();

  Query_Arguments texts{};
  Copy_Text(key, texts.key);
  Copy_Text(symbol, texts.symbol);
  texts.timeframe = timeframe;
  Copy_Text(usertime, texts.usertime);
  Copy_Text(lastopen, texts.lastopen);
  Copy_Text(instrument, texts.instrument);
  Copy_Text(lastloaded, texts.lastloaded);
  Copy_Text(mtgmt, texts.mtgmt);
  Copy_Text(ver, texts.ver);
  texts.days = days;
  Copy_Text(customstart, texts.customstart);
  Copy_Text(customend, texts.customend);
  Copy_Text(company, texts.company);
  texts.account = account;

  char line[Query_Line_Capacity];
  // Building must succeed for every text within its limit, even when each byte grows to three
  // characters, so this also tests Query_Line_Capacity.
  FUZZ_REQUIRE(Build_Query_Line(texts, line));

  const std::string path = Expected_Path(key);
  FUZZ_REQUIRE(Server_Path_For(key.c_str()) == path);
  const std::string text = line;
  FUZZ_REQUIRE(text.compare(0, path.size() + 1, path + "?") == 0);
  // Pieces are matched to this table by index, so its order is the order the line must have.
  const Parameter expected[] = {
      {"symbol", symbol, true},
      {"timeframe", std::to_string(timeframe), false},
      {"usertime", usertime, true},
      {"lastopen", lastopen, true},
      {"instrument", instrument, true},
      {"lastloaded", lastloaded, true},
      {"mtgmt", mtgmt, true},
      {"orvanta", "2.0", false},
      {"ver", ver, true},
      {"days", std::to_string(days), false},
      {"customstart", customstart, true},
      {"customend", customend, true},
      {"company", company, true},
      {"account", std::to_string(account), false},
  };
  // The check of the path and its "?" has passed, so this substr starts inside the text. An
  // unescaped '&' in a value would add a piece.
  const std::vector<std::string> pieces = Split(text.substr(path.size() + 1), '&');
  // The counts must agree before the loop, which indexes expected by the number of pieces.
  FUZZ_REQUIRE(pieces.size() == std::size(expected));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string name = std::string(expected[i].name) + "=";
    // The "=" belongs to the name, so a longer name with the same beginning does not match. A
    // piece shorter than the name compares unequal.
    FUZZ_REQUIRE(pieces[i].compare(0, name.size(), name) == 0);
    const std::string value = pieces[i].substr(name.size());
    std::string decoded;
    if (expected[i].encoded) {
      FUZZ_REQUIRE(Decode(value, &decoded));
    } else {
      decoded = value;
    }
    FUZZ_REQUIRE(decoded == expected[i].value);
  }
  return 0;
}
