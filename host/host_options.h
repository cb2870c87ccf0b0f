// The script host's command line: a command, a module file, and one option
// for each argument of the submit export, besides the host's own; or info
// and a file, or --version.
#pragma once

#include <string>
#include <vector>

#include "host/script_host.h"

enum class Host_Command { Help, Version, Query, Stream, Info };

struct Host_Options {
  Host_Command command = Host_Command::Help;
  std::string module;
  Query_Fields fields;
  // The stream command subscribes once per key; the nth key takes the nth
  // instrument, or the last one given.
  std::vector<std::string> keys;
  std::vector<std::string> instruments;
  int timeout_seconds = 30;  // query
  int seconds = 10;          // stream
  int poll_ms = 50;
  std::string chart;   // query: an SVG file to draw the bars into
  bool lines = false;  // stream: print lines even on a terminal
};

// Bounds of the host's own numbers.
constexpr int Seconds_Limit = 86400;
constexpr int Poll_Ms_Low = 1;
constexpr int Poll_Ms_High = 10000;

// Reads argv; false with a one-line reason in error on a bad command line.
bool Parse_Host_Options(int argc, const char* const* argv, Host_Options* options,
                        std::string* error);

// The text of --help.
std::string Host_Usage();
