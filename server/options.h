// The data server's command line.
#pragma once

#include <cstdint>
#include <string>

#include "program_text/options.h"
#include "server/market/trading_hours.h"
#include "server/sources/faults.h"

enum class Data_Source { Synthetic, User_Files, Record, Replay };

struct Server_Options {
  std::string address = "127.0.0.1";
  std::uint16_t http_port = 0;
  std::uint16_t stream_port = 0;
  int tick_ms = 250;
  Data_Source source = Data_Source::Synthetic;
  std::string directory;  // of --data, --record or --replay
  std::string upstream_host;
  std::uint16_t upstream_http_port = 0;
  std::uint16_t upstream_stream_port = 0;
  Http_Fault http_fault;
  Fault_Choice fault_choice;
  Stream_Fault stream_fault;
  Trading_Calendar calendar = Trading_Calendar::Fx;  // of the synthetic data
  bool log = true;
  bool console = true;        // --no-console turns the API off
  std::string console_token;  // --console-token: the API's bearer token
  bool help = false;
  bool version = false;
};

// The tick rate's bounds, in milliseconds between lines.
constexpr int Tick_Ms_Low = 10;
constexpr int Tick_Ms_High = 60000;

// What reading the options notes for the checks across them.
struct Server_Option_Reading {
  bool upstream_given = false;
  bool share_given = false;
};

// The server's options, each setting its part of options; the defaults the
// usage text shows are the values options holds when the table is made.
Option_Table Server_Option_Table(Server_Options* options, Server_Option_Reading* reading);

// Reads argv; false with a one-line reason in error on a bad command line.
// Ports default to the given ones, upstream ports to the same.
bool Parse_Server_Options(int argc, const char* const* argv, std::uint16_t http_port,
                          std::uint16_t stream_port, Server_Options* options, std::string* error);

// The text of --help.
std::string Server_Usage(std::uint16_t http_port, std::uint16_t stream_port);
