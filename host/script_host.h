// Loads one build of the library by file name the way the terminal does:
// exports bound by name, texts passed as NUL-terminated UTF-16, integers as
// signed 32-bit values, and every returned text copied at once.
#pragma once

#include <string>

#include "loader.h"
#include "orvanta.h"

enum class Build_Kind { Request, Streaming };

using Start_Export = Orvanta_Start_Function;
using Submit_Export = Orvanta_Submit_Function;
using Pickup_Export = Orvanta_Pickup_Function;

// The three exports of a loaded build: InitDLL, Send_Query and
// Receive_Information, or Online_Init, Online_Subscribe and Online_Data.
struct Script_Module {
  void* handle = nullptr;
  Start_Export start = nullptr;
  Submit_Export submit = nullptr;
  Pickup_Export pickup = nullptr;
};

// False, with nothing loaded, when the file cannot be loaded or lacks an export.
bool Load_Script_Module(const char* path, Build_Kind kind, Script_Module& module);

enum class Load_Outcome { Loaded, Not_Loadable, Missing_Export };

// Load_Script_Module that tells why nothing was loaded; missing receives the
// name of the first export the file lacks.
Load_Outcome Open_Script_Module(const char* path, Build_Kind kind, Script_Module& module,
                                std::string* missing = nullptr);
void Unload_Script_Module(Script_Module& module);

struct Query_Fields {
  // What the reserved argument points at; neither build reads it.
  int reserved = 0;
  std::u16string key;
  std::u16string symbol = u"EURUSD";
  int timeframe = 60;
  std::u16string usertime = u"2026.12.01 00:00:00";
  std::u16string lastopen = u"2026.12.01 00:00:00";
  std::u16string instrument = u"EURUSD";
  std::u16string lastloaded = u"2026.12.01 00:00:00";
  std::u16string mtgmt = u"2";
  std::u16string ver = u"2.1";
  int days = 5;
  std::u16string customstart = u"2026.11.01 00:00:00";
  std::u16string customend = u"2026.12.01 00:00:00";
  std::u16string company = u"Demo Broker";
  int account = 12345;
};

// Calls the submit export with every text of fields.
int Submit(const Script_Module& module, const Query_Fields& fields);

// Calls the pickup export and copies its answer; length receives the length
// the export wrote.
std::u16string Pick_Up_Text(const Script_Module& module, const std::u16string& key,
                            int* length = nullptr);

// The UTF-16 code units of UTF-8 text, as the terminal passes the text: a
// character beyond U+FFFF as its surrogate pair. False, with the place
// (counted from 1) of the first byte of the first sequence that is not UTF-8
// in bad_byte, for a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate's code point or one past U+10FFFF.
bool Decode_Utf8(const std::string& text, std::u16string* wide, std::size_t* bad_byte);
// Decode_Utf8 of text known to be UTF-8, such as an argument read already.
std::u16string From_Utf8(const std::string& text);
// UTF-8 text of UTF-16 code units, for the arguments Windows passes in
// UTF-16; a lone surrogate is written as its own code point, which
// Decode_Utf8 then refuses.
std::string To_Utf8(const std::u16string& text);

// UTF-16 text from bytes, each byte becoming the code unit of the same value.
std::u16string Wide(const std::string& text);
// Bytes from UTF-16 text, each code unit cut to its low byte.
std::string Narrow(const std::u16string& text);
