// What the library sends to the data server and relies on from it, written
// once. The server's host, address and ports are build settings
// (build_settings.h).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Request build: HTTP/1.0 ---------------------------------------------

struct Server_Path {
  char kind;
  const char* path;
};

// The server path for each kind letter (the key's fourth character, compared
// case-sensitively); every other letter, and a key of fewer than four
// characters, takes Default_Server_Path.
constexpr Server_Path Server_Paths[] = {
    {'V', "/mt5/orvantaostrel.php"},  {'D', "/mt5/orvantabramin.php"},
    {'A', "/mt5/orvantaq.php"},       {'B', "/mt5/orvantaj.php"},
    {'P', "/mt5/orvantaks.php"},      {'C', "/mt5/orvantalurm.php"},
    {'W', "/mt5/orvantatesk.php"},    {'I', "/mt5/orvantacalvetor.php"},
    {'T', "/mt5/orvantawendrol.php"}, {'G', "/mt5/orvantafostrum.php"},
    {'R', "/mt5/orvantapilgorn.php"},
};
constexpr const char* Default_Server_Path = "/mt5/orvantaostrel.php";

// The position of the kind letter in a query key.
constexpr int Kind_Letter_Index = 3;

constexpr const char* Query_Format =
    "%s?symbol=%s&timeframe=%d&usertime=%s&lastopen=%s&instrument=%s&lastloaded=%s"
    "&mtgmt=%s&orvanta=2.0&ver=%s&days=%d&customstart=%s&customend=%s&company=%s&account=%d";

constexpr const char* Request_Format = "GET %s HTTP/1.0\r\nHost: %s\r\nConnection: close\r\n\r\n";

// Ends the header of an answer; the body follows it.
constexpr const char* Header_End = "\r\n\r\n";

// Filed in place of an empty or failed fetch.
constexpr const char* No_Data_Text = " \n";

// Seconds a fetched result waits for its pickup.
constexpr std::int64_t Result_Lifetime = 600;

// ---- Streaming build: TCP lines ------------------------------------------

// A subscription line: the prefix, then "<instrument>:<timeframe>:<key>". The
// prefix is a macro so that the format is joined to it at compile time.
#define ORVANTA_SUBSCRIPTION_PREFIX "TICKER:"
constexpr const char* Subscription_Prefix = ORVANTA_SUBSCRIPTION_PREFIX;
constexpr const char* Subscription_Format = ORVANTA_SUBSCRIPTION_PREFIX "%s:%d:%s\r\n";

// Kind letters the streaming build does not serve.
constexpr const char* Refused_Kinds = "BCPW";

// Instrument texts that stand for the subscription's symbol.
constexpr const char* Auto_Instruments[] = {"AUTO", "auto", "Auto"};

// ---- Both builds ---------------------------------------------------------

// The longest timeframe, in minutes, a query or a subscription may name: a
// month.
constexpr int Timeframe_Limit = 43200;

// The longest text of an integer argument in a query or a subscription line:
// a 32-bit int's ten digits and its sign.
constexpr std::size_t Int_Text_Limit = 11;

// The most bytes taken from the socket by one receive.
constexpr std::size_t Receive_Limit = 9999;
