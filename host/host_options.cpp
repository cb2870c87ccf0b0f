/*
 * Turns argv into a filled Host_Options, words the warning about stream keys that no line can
 * match, and builds the help text. The first word picks the command, which fixes the options
 * kind_of accepts and, for stream, the defaults set before the loop. The loop then takes a bare
 * word as the module and stores each option through the two tables or the chain of names below
 * them. Checks that need the whole line, and the default key, come after the loop. A failure
 * leaves its reason in error and returns false, with options possibly half filled.
 */
#include "host/host_options.h"

#include <climits>
#include <cstring>

#include "common/keyed_table.h"
#include "common/server_interface.h"
#include "host/module_facts.h"
#include "kit/options.h"

namespace {

// Taken as the first word and also as an option after a command, where it replaces that command.
constexpr const char* Version_Option = "--version";
// Stands in when no --key is given, and is quoted in the help text. Like the stream key below, it
// has eight characters with the kind letter fourth.
constexpr const char* Query_Key = "ORVV0001";
constexpr const char* Stream_Key = "ORVT0001";
// The longest number text read: an int's ten digits and its sign.
constexpr std::size_t Int_Text_Limit = 11;

// Gives no reason when it fails: the parser words one from the option's name and its text.
bool Read_Int(const std::string& text, int low, int high, int* value) {
  return Read_Int_Option(text, low, high, Int_Text_Limit, value);
}

// The options that set a text argument of the submit export.
struct Text_Option {
  const char* name;
  // A pointer to member names the field without an object; the parser applies it to
  // options->fields.
  std::u16string Query_Fields::*field;
};

// A row here makes an option known to kind_of and also gets its value stored, so the two cannot
// disagree. The line for it in Host_Usage is written separately. The key and the instrument have
// no row because stream may file them under a subscription.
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

// The counterpart of Text_Option for whole numbers, whose text can fail to parse.
struct Int_Option {
  const char* name;
  int Query_Fields::*field;
};

// These take the full range of int. For stream, --timeframe may be redirected to the latest
// subscription instead of the field named here.
constexpr Int_Option Int_Options[] = {
    {"--timeframe", &Query_Fields::timeframe},
    {"--days", &Query_Fields::days},
    {"--account", &Query_Fields::account},
    {"--reserved", &Query_Fields::reserved},
};

}  // namespace

// Expects options in its default state, since keys are appended and an empty module means none was
// given yet. Words are handled from left to right and help or version ends the parse at once:
// "query --help --days x" shows the help, while "query --days x --help" fails on the number.
bool Parse_Host_Options(int argc, const char* const* argv, Host_Options* options,
                        std::string* error) {
  // Without this check argv[1] could be the null pointer that ends argv, which a std::string
  // cannot be built from.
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
  // The stream defaults must be in place before the loop, so that options on the line override
  // them and the first --key copies the right values.
  const bool stream = options->command == Host_Command::Stream;
  if (stream) {
    options->fields.timeframe = 0;
    options->fields.instrument = Wide(Stream_Instrument);
  }
  // Tells Read_Option whether a name takes a value, stands alone or is unknown. It depends on the
  // command, which is already settled: --chart is known to query alone, while --timeout, --seconds
  // and --lines are accepted by both query and stream.
  const auto kind_of = [&](const std::string& name) {
    if (Is_Help_Option(name) || name == Version_Option) return Option_Kind::Flag;
    // Comes after the help and version test, so info still takes those two and refuses the rest.
    if (options->command == Host_Command::Info) return Option_Kind::Unknown;
    if (name == "--lines") return Option_Kind::Flag;
    for (const Text_Option& text : Text_Options) {
      if (name == text.name) return Option_Kind::Value;
    }
    for (const Int_Option& number : Int_Options) {
      if (name == number.name) return Option_Kind::Value;
    }
    for (const char* valued : {"--key", "--instrument", "--timeout", "--seconds", "--poll-ms"}) {
      if (name == valued) return Option_Kind::Value;
    }
    if (name == "--chart" && options->command == Host_Command::Query) return Option_Kind::Value;
    return Option_Kind::Unknown;
  };
  // Counted because a second --instrument overwrites the first, and the stored value would not
  // show that there were two.
  int instruments = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    // Only the first character is looked at. A module whose name begins with a dash can still be
    // given with a path, as in ./-name.
    if (argument.rfind('-', 0) != 0) {
      if (!options->module.empty()) {
        *error = "unexpected argument " + argument;
        return false;
      }
      options->module = argument;
      continue;
    }
    Option_Word word;
    // Takes the address of i because a value may be the next word, as in "--days 5", which the
    // loop must then skip.
    if (!Read_Option(argc, argv, &i, kind_of, &word, error)) return false;
    const std::string& option = word.name;
    const std::string& value = word.value;
    // Returns before the check for a module, so "query --help" works without one.
    if (Is_Help_Option(option)) {
      options->command = Host_Command::Help;
      return true;
    }
    if (option == Version_Option) {
      options->command = Host_Command::Version;
      return true;
    }
    if (option == "--lines") {
      options->lines = true;
      continue;
    }
    // After a key, the stream command's timeframe and instrument are that
    // key's own.
    Stream_Subscription* own =
        stream && !options->subscriptions.empty() ? &options->subscriptions.back() : nullptr;
    // Stays true for options that take any text; only numbers and --chart can clear it.
    bool good = true;
    for (const Text_Option& text : Text_Options) {
      if (option == text.name) options->fields.*text.field = Wide(value);
    }
    for (const Int_Option& number : Int_Options) {
      if (option == number.name) {
        // In "stream M --timeframe 5 --key A --key B --timeframe 15", the 5 goes to the shared
        // field and is copied into both subscriptions, then the 15 changes B alone. A keeps 5.
        int* field = own != nullptr && option == "--timeframe" ? &own->timeframe
                                                               : &(options->fields.*number.field);
        good = Read_Int(value, INT_MIN, INT_MAX, field);
      }
    }
    if (option == "--key") {
      // Query collects its keys too, so that a second one can be refused after the loop.
      options->keys.push_back(value);
      if (stream) {
        // Copies the defaults as they stand now. Once a subscription exists, --timeframe and
        // --instrument go to the latest one, so the defaults no longer change. In stream, keys and
        // subscriptions grow together, one for one.
        options->subscriptions.push_back(
            {value, Narrow(options->fields.instrument), options->fields.timeframe});
      }
    } else if (option == "--instrument") {
      ++instruments;
      // A subscription holds its instrument as narrow text, while the shared field is wide, hence
      // the conversion on one branch only.
      if (own != nullptr) {
        own->instrument = value;
      } else {
        options->fields.instrument = Wide(value);
      }
    } else if (option == "--timeout") {
      good = Read_Int(value, 1, Seconds_Limit, &options->timeout_seconds);
    } else if (option == "--seconds") {
      good = Read_Int(value, 1, Seconds_Limit, &options->seconds);
    } else if (option == "--poll-ms") {
      good = Read_Int(value, Poll_Ms_Low, Poll_Ms_High, &options->poll_ms);
    } else if (option == "--chart") {
      options->chart = value;
      // An empty chart is the default and stands for no chart asked for, so an empty value is
      // refused instead of being taken for that.
      good = !value.empty();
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
  // What follows concerns keys and instruments, which info does not accept.
  if (options->command == Host_Command::Info) return true;
  // Runs after the loop so that the default key gets the final defaults: "stream M --timeframe 5"
  // ends with one subscription to Stream_Key at timeframe 5.
  if (options->keys.empty()) {
    options->keys.push_back(stream ? Stream_Key : Query_Key);
    if (stream) {
      options->subscriptions.push_back(
          {Stream_Key, Narrow(options->fields.instrument), options->fields.timeframe});
    }
  }
  // Needs the finished list; stream may hold several keys, one for each subscription.
  if (options->command == Host_Command::Query && options->keys.size() > 1) {
    *error = "query takes one --key";
    return false;
  }
  if (options->command == Host_Command::Query && instruments > 1) {
    *error = "query takes one --instrument";
    return false;
  }
  // The list cannot be empty here, because the default key was added above. For stream this is
  // just the first key; the others are in subscriptions.
  options->fields.key = Wide(options->keys.front());
  return true;
}

// Gives the first reason that applies, testing the length before the kind letter.
std::string Stream_Key_Warning(const std::string& key) {
  // The size is in bytes, so a character outside ASCII in a UTF-8 key counts more than once.
  if (key.size() != static_cast<std::size_t>(Key_Length)) {
    return key + " has " + std::to_string(key.size()) +
           " characters, not eight: streamed lines are filed under their first eight, so none "
           "will match it";
  }
  // The length test above has already returned for shorter keys, so the kind letter is there to
  // read.
  const char kind = key[Kind_Letter_Index];
  // strchr also finds the NUL that ends its string, so without the first test a NUL kind would
  // pass for a refused letter.
  if (kind != '\0' && std::strchr(Refused_Kinds, kind) != nullptr) {
    return key + " has the kind letter " + std::string(1, kind) +
           ", which the streaming build never subscribes";
  }
  return "";
}

// Builds the text on each call. The key constants, the file limit and most query defaults are
// inserted from the code, but the defaults of the host's own options (30, 10 and 50), the zero of
// --reserved and the exit statuses are plain text, to be changed together with Host_Options and
// Exit_Code.
std::string Host_Usage() {
  // Left untouched so that the query defaults shown are the ones a parse starts from; the
  // differing stream values are written beside them.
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
         "Options take their value as --name value or --name=value. For stream, a\n"
         "--timeframe or --instrument before the first --key is every key's default.\n"
         "\n"
         "The arguments of Send_Query and Online_Subscribe:\n"
         "  --key K            query key; its fourth character is the kind letter and\n"
         "                     only its first eight count\n                     (query: " +
         std::string(Query_Key) + ", stream: " + Stream_Key +
         ");\n"
         "                     stream: give it again for each subscription; a key\n"
         "                     whose kind letter is B, C, P or W, or whose length is\n"
         "                     not eight, gets a warning: no streamed line matches it\n"
         "  --symbol S         (" +
         Narrow(defaults.symbol) + ")\n" +
         "  --timeframe N      minutes (query: " + std::to_string(defaults.timeframe) +
         ", stream: 0, ticks);\n"
         "                     stream: after a --key, that key's own\n"
         "  --usertime T       times read YYYY.MM.DD HH:MM:SS (" +
         Narrow(defaults.usertime) + ")\n" + "  --lastopen T       (" + Narrow(defaults.lastopen) +
         ")\n" + "  --instrument I     (" + Narrow(defaults.instrument) +
         "; stream: " + Stream_Instrument +
         ", which stands for the symbol);\n"
         "                     stream: after a --key, that key's own\n"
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
         "                     table (one row per key: last line, updates, age), cut\n"
         "                     to the console's width, is the default\n"
         "  --poll-ms N        milliseconds between pickups (50)\n"
         "  --help             this text\n"
         "  --version          the program's version, platform and data server\n"
         "\n"
         "While it waits, the elapsed time shows on standard error if that is a terminal.\n"
         "Exit status:\n"
         "  0    done\n"
         "  1    time-out: no answer, or no line in --seconds\n"
         "  2    bad command line\n"
         "  3    the module will not load (info: the file cannot be read, or is not a\n"
         "       module or program of either system)\n"
         "  4    the module lacks an export\n"
         "  5    the background thread did not start\n"
         "  6    no chart written\n"
         "  7    info: the file carries no build facts (built before 1.0.0, or not by\n"
         "       this project)\n"
         "  130  stopped with Ctrl-C\n";
}
