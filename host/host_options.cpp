#include "host/host_options.h"

#include <climits>

#include "host/module_facts.h"
#include "kit/options.h"

namespace {

constexpr const char* Version_Option = "--version";
constexpr const char* Query_Key = "ORVV0001";
constexpr const char* Stream_Key = "ORVT0001";
// The longest number text read: an int's ten digits and its sign.
constexpr std::size_t Int_Text_Limit = 11;

bool Read_Int(const std::string& text, int low, int high, int* value) {
  return Read_Int_Option(text, low, high, Int_Text_Limit, value);
}

// The options that set a text argument of the submit export.
struct Text_Option {
  const char* name;
  std::u16string Query_Fields::*field;
};

constexpr Text_Option Text_Options[] = {
    {"--symbol", &Query_Fields::symbol},
    {"--usertime", &Query_Fields::usertime},
    {"--lastopen", &Query_Fields::lastopen},
    {"--lastloaded", &Query_Fields::lastloaded},
    {"--mtgmt", &Query_Fields::mtgmt},
    {"--ver", &Query_Fields::ver},
    {"--customstart", &Query_Fields::customstart},
    {"--customend", &Query_Fields::customend},
    {"--company", &Query_Fields::company},
};

struct Int_Option {
  const char* name;
  int Query_Fields::*field;
};

constexpr Int_Option Int_Options[] = {
    {"--timeframe", &Query_Fields::timeframe},
    {"--days", &Query_Fields::days},
    {"--account", &Query_Fields::account},
    {"--reserved", &Query_Fields::reserved},
};

}  // namespace

bool Parse_Host_Options(int argc, const char* const* argv, Host_Options* options,
                        std::string* error) {
  if (argc < 2) {
    *error = "give a command: query, stream or info";
    return false;
  }
  const std::string command = argv[1];
  if (Is_Help_Option(command) || command == "help") {
    options->command = Host_Command::Help;
    return true;
  }
  if (command == Version_Option) {
    options->command = Host_Command::Version;
    return true;
  }
  if (command == "info") {
    options->command = Host_Command::Info;
  } else if (command == "query" || command == "stream") {
    options->command = command == "query" ? Host_Command::Query : Host_Command::Stream;
  } else {
    *error = "unknown command " + command;
    return false;
  }
  if (options->command == Host_Command::Stream) options->fields.timeframe = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (Is_Help_Option(option)) {
      options->command = Host_Command::Help;
      return true;
    }
    if (option == Version_Option) {
      options->command = Host_Command::Version;
      return true;
    }
    if (option == "--lines" && options->command != Host_Command::Info) {
      options->lines = true;
      continue;
    }
    if (option.rfind("--", 0) != 0) {
      if (!options->module.empty()) {
        *error = "unexpected argument " + option;
        return false;
      }
      options->module = option;
      continue;
    }
    // info reads a file and takes no option of the exports.
    if (options->command == Host_Command::Info) {
      *error = Unknown_Option(option);
      return false;
    }
    std::string value;
    if (!Take_Option_Value(argc, argv, &i, &value, error)) return false;
    bool known = false, good = true;
    for (const Text_Option& text : Text_Options) {
      if (option == text.name) {
        options->fields.*text.field = Wide(value);
        known = true;
      }
    }
    for (const Int_Option& number : Int_Options) {
      if (option == number.name) {
        good = Read_Int(value, INT_MIN, INT_MAX, &(options->fields.*number.field));
        known = true;
      }
    }
    if (option == "--key") {
      options->keys.push_back(value);
      known = true;
    } else if (option == "--instrument") {
      options->instruments.push_back(value);
      known = true;
    } else if (option == "--timeout") {
      good = Read_Int(value, 1, Seconds_Limit, &options->timeout_seconds);
      known = true;
    } else if (option == "--seconds") {
      good = Read_Int(value, 1, Seconds_Limit, &options->seconds);
      known = true;
    } else if (option == "--poll-ms") {
      good = Read_Int(value, Poll_Ms_Low, Poll_Ms_High, &options->poll_ms);
      known = true;
    } else if (option == "--chart" && options->command == Host_Command::Query) {
      options->chart = value;
      known = !value.empty();
    }
    if (!known) {
      *error = Unknown_Option(option);
      return false;
    }
    if (!good) {
      *error = Bad_Value(option, value);
      return false;
    }
  }
  if (options->module.empty()) {
    *error = options->command == Host_Command::Info ? "give the file to describe"
                                                    : "give the module file to load";
    return false;
  }
  if (options->command == Host_Command::Info) return true;
  if (options->keys.empty()) {
    options->keys.push_back(options->command == Host_Command::Query ? Query_Key : Stream_Key);
  }
  if (options->command == Host_Command::Query && options->keys.size() > 1) {
    *error = "query takes one --key";
    return false;
  }
  if (options->command == Host_Command::Query && options->instruments.size() > 1) {
    *error = "query takes one --instrument";
    return false;
  }
  if (options->instruments.empty())
    options->instruments.push_back(Narrow(options->fields.instrument));
  options->fields.key = Wide(options->keys.front());
  options->fields.instrument = Wide(options->instruments.front());
  return true;
}

std::string Host_Usage() {
  const Query_Fields defaults;
  return "usage: orvanta-host query MODULE [options]\n"
         "       orvanta-host stream MODULE [options]\n"
         "       orvanta-host info FILE\n"
         "       orvanta-host --version\n"
         "Loads one build of the library from its file, as the terminal does, and runs a\n"
         "script's cycle: query starts the request build's worker (InitDLL), submits one\n"
         "query (Send_Query), polls Receive_Information until the answer is there and\n"
         "prints it; stream starts the streaming build's reader (Online_Init), subscribes\n"
         "(Online_Subscribe) and prints each line picked up with Online_Data.\n"
         "A module for another platform will not load: the host says which platform it\n"
         "is for and which orvanta-host takes it.\n"
         "\n"
         "info reads a module or program file of either system, of at most " +
         std::to_string(Module_File_Limit >> 20) +
         " MiB,\n"
         "without loading it, and prints its platform, build, version and the data\n"
         "server it was built for; any orvanta-host describes every file, a 32-bit\n"
         "Windows DLL on Linux included.\n"
         "--version prints this program's version, platform and data server.\n"
         "\n"
         "The arguments of Send_Query and Online_Subscribe:\n"
         "  --key K            query key; its fourth character is the kind letter and\n"
         "                     only its first eight count (query: " +
         std::string(Query_Key) + ", stream: " + Stream_Key +
         ");\n"
         "                     stream: give it again for each subscription\n"
         "  --symbol S         (" +
         Narrow(defaults.symbol) + ")\n" +
         "  --timeframe N      minutes (query: " + std::to_string(defaults.timeframe) +
         ", stream: 0, ticks)\n"
         "  --usertime T       times read YYYY.MM.DD HH:MM:SS (" +
         Narrow(defaults.usertime) + ")\n" + "  --lastopen T       (" + Narrow(defaults.lastopen) +
         ")\n" + "  --instrument I     (" + Narrow(defaults.instrument) +
         "; AUTO stands for the symbol when streaming);\n"
         "                     stream: one per --key, the last one for the rest\n"
         "  --lastloaded T     (" +
         Narrow(defaults.lastloaded) + ")\n" + "  --mtgmt M          (" + Narrow(defaults.mtgmt) +
         ")\n" + "  --ver V            (" + Narrow(defaults.ver) + ")\n" +
         "  --days N           (" + std::to_string(defaults.days) + ")\n" +
         "  --customstart T    (" + Narrow(defaults.customstart) + ")\n" +
         "  --customend T      (" + Narrow(defaults.customend) + ")\n" + "  --company C        (" +
         Narrow(defaults.company) + ")\n" + "  --account N        (" +
         std::to_string(defaults.account) + ")\n" +
         "  --reserved N       the integer the reserved pointer points at (0)\n"
         "\n"
         "The host's own:\n"
         "  --timeout N        query: seconds to wait for the answer (30)\n"
         "  --chart FILE.svg   query: draw the answer, OHLC bars as the reference server\n"
         "                     writes them, as a candlestick chart\n"
         "  --seconds N        stream: seconds to stay subscribed (10)\n"
         "  --lines            stream: print each line even on a terminal, where a live\n"
         "                     table (one row per key: last line, updates, age) is the default\n"
         "  --poll-ms N        milliseconds between pickups (50)\n"
         "  --help             this text\n"
         "  --version          the program's version, platform and data server\n"
         "\n"
         "While it waits, the elapsed time shows on standard error when that is a terminal.\n"
         "Exit status: 0 done; 1 time-out (no answer, or no line in --seconds); 2 bad\n"
         "command line; 3 the module will not load (info: the file cannot be read, or is\n"
         "not a module or program of either system); 4 the module lacks an export; 5 the\n"
         "background thread did not start; 6 no chart written; 7 info: the file carries\n"
         "no build facts (built before 1.0.0, or not by this project).\n";
}
