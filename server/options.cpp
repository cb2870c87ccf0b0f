#include "server/options.h"

#include <limits>

namespace {

constexpr int Percent_High = 100;

bool Read_Port(const std::string& text, std::uint16_t* port) {
  int value = 0;
  if (!Read_Int_Option(text, 1, std::numeric_limits<std::uint16_t>::max(), Number_Text_Limit,
                       &value)) {
    return false;
  }
  *port = static_cast<std::uint16_t>(value);
  return true;
}

Option_Setter Port_Setter(std::uint16_t* port) {
  return [port](const std::string& value, std::string*) { return Read_Port(value, port); };
}

// --data, --record and --replay each choose the source and its directory.
Option_Setter Source_Setter(Data_Source source, Server_Options* options) {
  return [source, options](const std::string& value, std::string* error) {
    if (options->source != Data_Source::Synthetic) {
      *error = "give only one of --data, --record and --replay";
      return false;
    }
    options->source = source;
    options->directory = value;
    return !value.empty();
  };
}

Option_Setter Upstream_Setter(Server_Options* options, Server_Option_Reading* reading) {
  return [options, reading](const std::string& value, std::string*) {
    reading->upstream_given = true;
    const std::size_t colon = value.rfind(':');
    options->upstream_host = value.substr(0, colon);
    bool good = true;
    if (colon != std::string::npos) {
      good = Read_Port(value.substr(colon + 1), &options->upstream_http_port);
    }
    return good && !options->upstream_host.empty();
  };
}

// A fault option, given at most once.
template <typename Fault, typename Kind>
Option_Row Fault_Option(const char* name, const char* help, Fault* fault, Kind none,
                        bool (*parse)(const std::string&, Fault*)) {
  return Value_Option(name, "KIND", help, "",
                      [name, fault, none, parse](const std::string& value, std::string* error) {
                        if (fault->kind != none) {
                          *error = std::string("give only one ") + name;
                          return false;
                        }
                        return parse(value, fault);
                      });
}

Option_Table Source_Options(Server_Options* options, Server_Option_Reading* reading) {
  return {
      Value_Option("--data", "DIR",
                   "serve bars and ticks from the CSV files of DIR (SYMBOL_TIMEFRAME.csv, "
                   "SYMBOL_ticks.csv)",
                   "", Source_Setter(Data_Source::User_Files, options)),
      Value_Option("--record", "DIR",
                   "forward every query and subscription to the upstream server and store its "
                   "answers and lines under DIR",
                   "", Source_Setter(Data_Source::Record, options)),
      Value_Option("--upstream", "HOST[:PORT]", "the upstream server of --record (HTTP port)", "",
                   Upstream_Setter(options, reading)),
      Value_Option("--upstream-stream-port", "N", "the upstream server's line-protocol port",
                   std::to_string(options->upstream_stream_port),
                   Port_Setter(&options->upstream_stream_port)),
      Value_Option("--replay", "DIR", "serve what --record stored under DIR", "",
                   Source_Setter(Data_Source::Replay, options)),
  };
}

Option_Table Fault_Options(Server_Options* options, Server_Option_Reading* reading) {
  Option_Row share =
      Value_Option("--fault-share", "PERCENT", "choose each request with this chance",
                   std::to_string(options->fault_choice.share_percent),
                   [options, reading](const std::string& value, std::string*) {
                     reading->share_given = true;
                     return Read_Int_Option(value, 1, Percent_High, Number_Text_Limit,
                                            &options->fault_choice.share_percent);
                   });
  return {
      Fault_Option("--http-fault",
                   "answer chosen requests badly, to rehearse a bad day: late:MS[:JITTER_MS] (the "
                   "answer after MS, give or take JITTER_MS), empty (200 without a body), reset "
                   "(the connection reset), silent[:SECONDS] (nothing; the connection held "
                   "SECONDS, default 70), or status:CODE (CODE, 400 to 599); GET / never",
                   &options->http_fault, Http_Fault_Kind::None, Parse_Http_Fault),
      std::move(share),
      Value_Option(
          "--fault-every", "N", "choose every Nth request instead, from the Nth", "",
          Int_Setter(1, Fault_Every_High, Number_Text_Limit, &options->fault_choice.every)),
      Fault_Option("--stream-fault",
                   "on every connection: reset:SECONDS (reset every SECONDS), stall:SECONDS "
                   "(silent for SECONDS after each SECONDS of lines), garbage:SECONDS (a line of "
                   "random bytes every SECONDS) or long:SECONDS (a line of 20000 bytes every "
                   "SECONDS)",
                   &options->stream_fault, Stream_Fault_Kind::None, Parse_Stream_Fault),
  };
}

}  // namespace

Option_Table Server_Option_Table(Server_Options* options, Server_Option_Reading* reading) {
  Option_Table table = {
      Value_Option("--address", "ADDR", "address to listen on", options->address,
                   [options](const std::string& value, std::string*) {
                     options->address = value;
                     return true;
                   }),
      Value_Option("--http-port", "N", "HTTP port", std::to_string(options->http_port),
                   Port_Setter(&options->http_port)),
      Value_Option("--stream-port", "N", "line-protocol port", std::to_string(options->stream_port),
                   Port_Setter(&options->stream_port)),
      Value_Option("--tick-ms", "N",
                   "the least milliseconds between two lines of a subscription, from " +
                       std::to_string(Tick_Ms_Low) + " to " + std::to_string(Tick_Ms_High),
                   std::to_string(options->tick_ms),
                   Int_Setter(Tick_Ms_Low, Tick_Ms_High, Number_Text_Limit, &options->tick_ms)),
      Value_Option("--calendar", "fx|24x7",
                   "when the synthetic market trades: fx is closed from Friday 22:00 to Sunday "
                   "22:00 UTC, 24x7 never",
                   "fx",
                   [options](const std::string& value, std::string*) {
                     return Read_Trading_Calendar(value, &options->calendar);
                   }),
  };
  for (Option_Table part : {Source_Options(options, reading), Fault_Options(options, reading)}) {
    for (Option_Row& row : part) table.push_back(std::move(row));
  }
  table.push_back(Value_Option(
      "--console-token", "TOKEN",
      "the API under /api/ asks for \"Authorization: Bearer TOKEN\"; needed for the API on an "
      "address other than loopback",
      "", [options](const std::string& value, std::string* error) {
        if (value.empty()) {
          *error = "--console-token needs a token";
          return false;
        }
        options->console_token = value;
        return true;
      }));
  table.push_back(Flag_Option("--no-console", "no API under /api/ nor page under /console",
                              [options] { options->console = false; }));
  Option_Row quiet = Flag_Option("--quiet", "log nothing", [options] { options->log = false; });
  quiet.shown_default = "one line per request, subscription and ignored line on standard output";
  table.push_back(std::move(quiet));
  table.push_back(Help_Option([options] { options->help = true; }));
  table.push_back(Version_Option(
      "the program's version, platform and the data server its build's modules reach, whose "
      "ports are the defaults",
      [options] { options->version = true; }));
  return table;
}

bool Parse_Server_Options(int argc, const char* const* argv, std::uint16_t http_port,
                          std::uint16_t stream_port, Server_Options* options, std::string* error) {
  options->http_port = http_port;
  options->stream_port = stream_port;
  options->upstream_http_port = http_port;
  options->upstream_stream_port = stream_port;
  Server_Option_Reading reading;
  const Options_Read read =
      Read_Options(argc, argv, 1, Server_Option_Table(options, &reading), nullptr, error);
  if (read != Options_Read::Finished) return read == Options_Read::Ended;
  if (options->source == Data_Source::Record && !reading.upstream_given) {
    *error = "--record needs --upstream HOST[:PORT]";
    return false;
  }
  if (options->source != Data_Source::Record && reading.upstream_given) {
    *error = "--upstream is used only with --record";
    return false;
  }
  if (reading.share_given && options->fault_choice.every > 0) {
    *error = "give only one of --fault-share and --fault-every";
    return false;
  }
  if ((reading.share_given || options->fault_choice.every > 0) &&
      options->http_fault.kind == Http_Fault_Kind::None) {
    *error = "--fault-share and --fault-every are used only with --http-fault";
    return false;
  }
  return true;
}

std::string Server_Usage(std::uint16_t http_port, std::uint16_t stream_port) {
  Server_Options options;
  options.http_port = http_port;
  options.stream_port = stream_port;
  options.upstream_stream_port = stream_port;
  Server_Option_Reading reading;
  return "usage: orvanta-server [options]\n"
         "A data server for trying scripts offline: HTTP/1.0 GET on the server paths\n"
         "and the subscription line protocol, on loopback unless told otherwise.\n"
         "\n" +
         Option_Lines(Server_Option_Table(&options, &reading)) +
         "\n"
         "An option's value may also follow an equals sign: --http-port=8080.\n"
         "Ctrl-C or SIGTERM stops the server.\n";
}
