// The script host's command line: a command, a module file, and one option
// for each argument of the submit export, besides the host's own; or info
// and a file, or --version.
#pragma once

#include <string>
#include <vector>

#include "host/script_host.h"
#include "kit/options.h"

enum class Host_Command { Help, Version, Query, Stream, Info };

// One subscription of the stream command: a key with the timeframe and
// instrument given after it, or else the ones given before the first key.
struct Stream_Subscription {
  std::string key;
  std::string instrument;
  int timeframe = 0;
};

struct Host_Options {
  Host_Command command = Host_Command::Help;
  std::string module;
  Query_Fields fields;
  std::vector<std::string> keys;
  std::vector<Stream_Subscription> subscriptions;  // stream
  int timeout_seconds = 30;                        // query
  int seconds = 10;                                // stream
  int poll_ms = 50;
  std::string chart;   // query: an SVG file to draw the bars into
  bool lines = false;  // stream: print lines even on a terminal
};

// Bounds of the host's own numbers.
constexpr int Seconds_Limit = 86400;
constexpr int Poll_Ms_Low = 1;
constexpr int Poll_Ms_High = 10000;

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

// Why key would never be matched by a streamed line, in one line, or "" when
// it can be.
std::string Stream_Key_Warning(const std::string& key);

// The text of --help.
std::string Host_Usage();
