// Faults on demand, so a script's handling of bad days can be rehearsed: what
// --http-fault and --stream-fault ask for, which requests get the HTTP fault,
// and the lines the stream faults send. Pure functions, besides the draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class Http_Fault_Kind { None, Late, Empty, Reset, Silent, Status };

struct Http_Fault {
  Http_Fault_Kind kind = Http_Fault_Kind::None;
  int ms = 0;         // late: the delay
  int jitter_ms = 0;  // late: at most this much either side of it
  int seconds = 70;   // silent: how long the connection stays open
  int status = 0;     // status: the code answered
};

// Which requests get the HTTP fault: every one with probability
// share_percent, or, when every is set, each every-th.
struct Fault_Choice {
  int share_percent = 100;
  int every = 0;
};

enum class Stream_Fault_Kind { None, Reset, Stall, Garbage, Long };

struct Stream_Fault {
  Stream_Fault_Kind kind = Stream_Fault_Kind::None;
  int seconds = 0;
};

// The most characters a number of the server's command line is written in,
// its options' and its faults' alike.
constexpr std::size_t Number_Text_Limit = 9;
// The bounds of the values in a fault's text.
constexpr int Fault_Delay_Ms_High = 300000;
constexpr int Fault_Seconds_High = 3600;
constexpr int Fault_Every_High = 1000000;
// The length of a long line, without its line end.
constexpr std::size_t Long_Line_Size = 20000;

// Reads "late:MS[:JITTER_MS]", "empty", "reset", "silent[:SECONDS]" or
// "status:CODE" (400 to 599); false when text is none of them.
bool Parse_Http_Fault(const std::string& text, Http_Fault* fault);

// Reads "reset:SECONDS", "stall:SECONDS", "garbage:SECONDS" or
// "long:SECONDS"; false when text is none of them.
bool Parse_Stream_Fault(const std::string& text, Stream_Fault* fault);

// The text the parsers read back to fault: "late:200:50", "silent:70",
// "reset:5"; empty for none.
std::string Http_Fault_Text(const Http_Fault& fault);
std::string Stream_Fault_Text(const Stream_Fault& fault);

// Whether the request numbered n (from 1) gets the fault, draw being a
// uniform random number.
bool Fault_Chosen(const Fault_Choice& choice, std::uint64_t n, std::uint64_t draw);

// The delay of a late answer: ms plus an offset drawn uniformly from
// -jitter_ms to jitter_ms, never below 0.
int Late_Delay_Ms(const Http_Fault& fault, std::uint64_t draw);

// A garbage line made from seed, without its line end: 16 to 80 bytes, none
// of them NUL, carriage return or line feed, the first outside ASCII, so it
// begins with no subscription's key.
std::string Garbage_Line(std::uint64_t seed);

// A line of Long_Line_Size bytes, without its line end, beginning with key.
std::string Long_Line(const std::string& key);

// A uniform random number. Safe from any thread: an atomic counter, mixed.
std::uint64_t Fault_Draw();

// The number of the next request that may get the HTTP fault, from 1. Safe
// from any thread.
std::uint64_t Next_Fault_Request();
