// The script host's command line: a command, a module file, and one option
// for each argument of the submit export, besides the host's own; or check
// and a module with a few; or info and a file, or --version.
#pragma once

#include <string>
#include <vector>

#include "host/script_host.h"
#include "program_text/options.h"

enum class Host_Command { Help, Version, Query, Stream, Info, Check };

// One subscription of the stream command: a key with the timeframe and
// instrument given after it, or else the ones given before the first key.
// Its texts are as given, in UTF-8.
struct Stream_Subscription {
  std::string key;
  std::string instrument;
  int timeframe = 0;
};

// Bounds of the host's own numbers.
constexpr int Seconds_Limit = 86400;
constexpr int Poll_Ms_Low = 1;
constexpr int Poll_Ms_High = 10000;
// How long check waits for the streaming build's first line, unless told.
constexpr int Check_Seconds = 5;
constexpr int Stall_Ms_High = 3600000;
constexpr int Exchange_Ms_High = 3600000;

struct Host_Options {
  Host_Command command = Host_Command::Help;
  std::string module;
  Query_Fields fields;
  std::vector<std::string> keys;
  std::vector<Stream_Subscription> subscriptions;  // stream
  std::string every_instrument;                    // stream: every key's instrument, as given
  int timeout_seconds = 30;                        // query
  int stream_seconds = 10;                         // stream: how long it stays subscribed
  int first_line_seconds = Check_Seconds;          // check: its wait for the first line
  int stall_ms = 0;     // check: 0 for the stall limit of this build's modules
  int exchange_ms = 0;  // check: 0 for their exchange limit
  int poll_ms = 50;
  std::string chart;   // query: an SVG file to draw the bars into
  bool lines = false;  // stream: print lines even on a terminal
};

// The options command takes, each setting its part of options; instruments
// counts the --instrument options read, for the checks after the reading. The
// usage text is made from query's, which are all of them.
Option_Table Host_Option_Table(Host_Command command, Host_Options* options, int* instruments);

// Reads argv; false with a one-line reason in error on a bad command line.
bool Parse_Host_Options(int argc, const char* const* argv, Host_Options* options,
                        std::string* error);

// The instrument a stream subscription takes unless told: the module reads it
// as the symbol.
constexpr const char* Stream_Instrument = "AUTO";

// The arguments check submits to a module of kind: its --key and --symbol,
// and otherwise what query (with a quote's key) or stream would submit.
Query_Fields Check_Fields(const Host_Options& options, Build_Kind kind);

// Why key would never be matched by a streamed line, in one line, or "" when
// it can be.
std::string Stream_Key_Warning(const std::string& key);

// The text of --help.
std::string Host_Usage();
