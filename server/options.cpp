/*
 * Turns argv into a Server_Options, or into a one-line reason why it cannot, and writes the help
 * text. Parse_Server_Options sets the default ports, then walks the words: Read_Option splits off
 * a name and value with the help of Server_Option_Kind, and a chain of branches stores the value.
 * Checks between different kinds of option, such as --record needing --upstream, wait until the
 * walk is over, so the order on the command line does not matter to them. The struct is written
 * during the walk, so after a false return it holds a mix of defaults and values already read.
 */
#include "server/options.h"

#include "kit/options.h"

namespace {

// The longest number text read.
constexpr std::size_t Number_Text_Limit = 9;

// The cap of nine characters keeps a value inside a 32-bit int: the largest, 999999999, is below
// 2147483647.
bool Read_Number(const std::string& text, int low, int high, int* value) {
  return Read_Int_Option(text, low, high, Number_Text_Limit, value);
}

// The number goes into an int first because 65536 would wrap to 0 in 16 bits; after the range
// check the cast loses nothing. Port 0, which asks the system to pick a port, is refused, and port
// keeps its old value on failure.
bool Read_Port(const std::string& text, std::uint16_t* port) {
  int value = 0;
  if (!Read_Number(text, 1, 65535, &value)) return false;
  *port = static_cast<std::uint16_t>(value);
  return true;
}

// Tells Read_Option whether a name stands alone or takes a value. A new option needs its name here
// and a branch in Parse_Server_Options; with the name alone it falls through to the last else
// there and is reported as unknown.
Option_Kind Server_Option_Kind(const std::string& name) {
  for (const char* flag : {"--help", "-h", "--version", "--quiet"}) {
    if (name == flag) return Option_Kind::Flag;
  }
  for (const char* valued :
       {"--address", "--http-port", "--stream-port", "--tick-ms", "--data", "--record", "--replay",
        "--upstream", "--upstream-stream-port", "--calendar", "--http-fault", "--fault-share",
        "--fault-every", "--stream-fault"}) {
    if (name == valued) return Option_Kind::Value;
  }
  return Option_Kind::Unknown;
}

}  // namespace

bool Parse_Server_Options(int argc, const char* const* argv, std::uint16_t http_port,
                          std::uint16_t stream_port, Server_Options* options, std::string* error) {
  // The upstream ports are copied from the parameters, not from the listening ports, so
  // --http-port 8080 moves the listener and leaves the upstream port at its default.
  options->http_port = http_port;
  options->stream_port = stream_port;
  options->upstream_http_port = http_port;
  options->upstream_stream_port = stream_port;
  bool upstream_given = false;
  // Needed because the stored percentage cannot tell: --fault-share 100 looks the same as the
  // default.
  bool share_given = false;
  for (int i = 1; i < argc; ++i) {
    Option_Word word;
    // The index is passed by address so that Read_Option can step past a value that stands as a
    // word of its own.
    if (!Read_Option(argc, argv, &i, Server_Option_Kind, &word, error)) return false;
    const std::string& option = word.name;
    const std::string& value = word.value;
    // Help and version end the walk at once. Later words are not read and the checks after the
    // loop are skipped, so "--record DIR --help" succeeds without --upstream.
    if (Is_Help_Option(option)) {
      options->help = true;
      return true;
    }
    if (option == "--version") {
      options->version = true;
      return true;
    }
    if (option == "--quiet") {
      options->log = false;
      continue;
    }
    // Holds the verdict of the value's reader, so a bad value is reported in one place after the
    // branches. A branch with a message of its own returns directly.
    bool good = true;
    if (option == "--address") {
      options->address = value;
    } else if (option == "--http-port") {
      good = Read_Port(value, &options->http_port);
    } else if (option == "--stream-port") {
      good = Read_Port(value, &options->stream_port);
    } else if (option == "--tick-ms") {
      good = Read_Number(value, Tick_Ms_Low, Tick_Ms_High, &options->tick_ms);
    } else if (option == "--data" || option == "--record" || option == "--replay") {
      // The source leaves Synthetic only in this branch, so another value means one of the three
      // was already read; giving the same one twice is refused too.
      if (options->source != Data_Source::Synthetic) {
        *error = "give only one of --data, --record and --replay";
        return false;
      }
      options->source = option == "--data"     ? Data_Source::User_Files
                        : option == "--record" ? Data_Source::Record
                                               : Data_Source::Replay;
      options->directory = value;
      good = !value.empty();
    } else if (option == "--upstream") {
      upstream_given = true;
      // The last colon parts host and port: "data:8080" gives host "data" and port 8080. Without a
      // colon rfind returns npos, substr takes the whole text and the port keeps its default.
      const std::size_t colon = value.rfind(':');
      options->upstream_host = value.substr(0, colon);
      if (colon != std::string::npos)
        good = Read_Port(value.substr(colon + 1), &options->upstream_http_port);
      // Joined with the port's verdict, so a good host does not hide a bad port. ":8080" fails
      // here for its empty host.
      good = good && !options->upstream_host.empty();
    } else if (option == "--calendar") {
      good = Read_Trading_Calendar(value, &options->calendar);
    } else if (option == "--upstream-stream-port") {
      good = Read_Port(value, &options->upstream_stream_port);
    } else if (option == "--http-fault" || option == "--stream-fault") {
      const bool http = option == "--http-fault";
      if (http ? options->http_fault.kind != Http_Fault_Kind::None
               : options->stream_fault.kind != Stream_Fault_Kind::None) {
        *error = "give only one " + option;
        return false;
      }
      good = http ? Parse_Http_Fault(value, &options->http_fault)
                  : Parse_Stream_Fault(value, &options->stream_fault);
    } else if (option == "--fault-share") {
      share_given = true;
      good = Read_Number(value, 1, 100, &options->fault_choice.share_percent);
    } else if (option == "--fault-every") {
      // The lowest value accepted is 1, which lets the checks after the loop take a value above 0
      // as proof that the option was given.
      good = Read_Number(value, 1, Fault_Every_High, &options->fault_choice.every);
    } else {
      *error = Unknown_Option(option);
      return false;
    }
    if (!good) {
      *error = Bad_Value(option, value);
      return false;
    }
  }
  if (options->source == Data_Source::Record && !upstream_given) {
    *error = "--record needs --upstream HOST[:PORT]";
    return false;
  }
  if (options->source != Data_Source::Record && upstream_given) {
    *error = "--upstream is used only with --record";
    return false;
  }
  if (share_given && options->fault_choice.every > 0) {
    *error = "give only one of --fault-share and --fault-every";
    return false;
  }
  // A stream fault does not satisfy this check: it runs on a timer for each connection and does
  // not choose among requests.
  if ((share_given || options->fault_choice.every > 0) &&
      options->http_fault.kind == Http_Fault_Kind::None) {
    *error = "--fault-share and --fault-every are used only with --http-fault";
    return false;
  }
  return true;
}

// The ports must be the ones passed to Parse_Server_Options, or the defaults shown are not those
// in force. The tick values 250, 10 and 60000 are written out in the text, so a change to tick_ms,
// Tick_Ms_Low or Tick_Ms_High has to be repeated here.
std::string Server_Usage(std::uint16_t http_port, std::uint16_t stream_port) {
  return "usage: orvanta-server [options]\n"
         "A data server for trying scripts offline: HTTP/1.0 GET on the server paths\n"
         "and the subscription line protocol, on loopback unless told otherwise.\n"
         "\n"
         "  --address ADDR          address to listen on (default 127.0.0.1)\n"
         "  --http-port N           HTTP port (default " +
         std::to_string(http_port) + ")\n" +
         "  --stream-port N         line-protocol port (default " + std::to_string(stream_port) +
         ")\n"
         "  --tick-ms N             milliseconds between the lines of a subscription\n"
         "                          (default 250, from 10 to 60000)\n"
         "  --calendar fx|24x7      when the synthetic market trades: fx (the default)\n"
         "                          is closed from Friday 22:00 to Sunday 22:00 UTC\n"
         "  --data DIR              serve bars and ticks from the CSV files of DIR\n"
         "                          (SYMBOL_TIMEFRAME.csv, SYMBOL_ticks.csv)\n"
         "  --record DIR            forward every query and subscription to the upstream\n"
         "                          server and store its answers and lines under DIR\n"
         "  --upstream HOST[:PORT]  the upstream server of --record (HTTP port)\n"
         "  --upstream-stream-port N  its line-protocol port (default " +
         std::to_string(stream_port) +
         ")\n"
         "  --replay DIR            serve what --record stored under DIR\n"
         "  --http-fault KIND       answer chosen requests badly, to rehearse a bad day:\n"
         "                          late:MS[:JITTER_MS] (the answer after MS, give or\n"
         "                          take JITTER_MS), empty (200 without a body), reset\n"
         "                          (the connection reset), silent[:SECONDS] (nothing;\n"
         "                          the connection held SECONDS, default 70), or\n"
         "                          status:CODE (CODE, 400 to 599); GET / never\n"
         "  --fault-share PERCENT   choose each request with this chance (default 100)\n"
         "  --fault-every N         choose every Nth request instead, from the Nth\n"
         "  --stream-fault KIND     on every connection: reset:SECONDS (reset every\n"
         "                          SECONDS), stall:SECONDS (silent for SECONDS after\n"
         "                          each SECONDS of lines), garbage:SECONDS (a line of\n"
         "                          random bytes every SECONDS) or long:SECONDS (a line\n"
         "                          of 20000 bytes every SECONDS)\n"
         "  --quiet                 log nothing (default: one line per request,\n"
         "                          subscription and ignored line on standard output)\n"
         "  --help                  this text\n"
         "  --version               the program's version, platform and the data server\n"
         "                          its build's modules reach, whose ports are the defaults\n"
         "\n"
         "An option's value may also follow an equals sign: --http-port=8080.\n"
         "Ctrl-C or SIGTERM stops the server.\n";
}
