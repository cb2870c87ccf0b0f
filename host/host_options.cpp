/*
 * Turns the command line into a Host_Options and writes the usage text from the same option rows,
 * so the two agree. Parse_Host_Options reads the command first, because it decides the stream
 * defaults and which table of options applies. The rows' setters then write straight into the
 * Host_Options through captured pointers, which must stay valid as long as the table is used.
 * Finish_Host_Options runs last, for the checks and defaults that depend on several options.
 * Check_Fields and Stream_Key_Warning serve the commands afterwards, once the build or the keys
 * are known.
 */
#include "host/host_options.h"

#include <climits>
#include <cstring>

#include "common/keyed_table.h"
#include "common/server_interface.h"
#include "common/text.h"
#include "host/exit_status.h"
#include "host/module_facts.h"
#include "host/wide_text.h"

namespace {

constexpr const char* Version_Word = "--version";
constexpr const char* Query_Key = "ORVV0001";
constexpr const char* Stream_Key = "ORVT0001";
// check's query: a quote, the server's cheapest answer.
constexpr const char* Check_Query_Key = "ORVA0001";
// The timeframe a stream subscription takes unless told: ticks.
constexpr int Stream_Timeframe = 0;

// Reads an option's text as the terminal would pass it, in UTF-16; false,
// with the reason, when it is not UTF-8.
bool Read_Text(const char* name, const std::string& value, std::u16string* wide,
               std::string* error) {
  // On failure the position of the offending byte goes into the message, so that a bad character
  // can be found in a long value.
  std::size_t bad_byte = 0;
  if (Decode_Utf8(value, wide, &bad_byte)) return true;
  *error = std::string(name) + ": invalid UTF-8 at byte " + std::to_string(bad_byte);
  return false;
}

// After a key, the stream command's timeframe and instrument are that key's
// own; null when they are every key's.
Stream_Subscription* Own_Subscription(Host_Options* options) {
  // The pointer leads into the subscriptions vector, and the next --key may move its elements.
  // Callers therefore use it at once and do not keep it.
  if (options->command != Host_Command::Stream || options->subscriptions.empty()) return nullptr;
  return &options->subscriptions.back();
}

// An option that sets a text argument of the submit export.
Option_Row Text_Option(const char* name, const char* placeholder, const char* help,
                       std::u16string Query_Fields::*field, Host_Options* options) {
  // The default shown comes from a fresh Query_Fields, not from options, so a value already stored
  // there cannot appear as the default. The member pointer lets one function serve every text
  // field.
  return Value_Option(name, placeholder, help, Narrow(Query_Fields().*field),
                      [name, options, field](const std::string& value, std::string* error) {
                        return Read_Text(name, value, &(options->fields.*field), error);
                      });
}

// An option that sets an integer argument of the submit export.
Option_Row Number_Option(const char* name, const char* help, int Query_Fields::*field,
                         Host_Options* options) {
  // The whole int range is accepted, negative numbers included. The setter holds the address of
  // the field inside options, so options must not move or be destroyed before parsing ends.
  return Value_Option(name, "N", help, std::to_string(Query_Fields().*field),
                      Int_Setter(INT_MIN, INT_MAX, Int_Text_Limit, &(options->fields.*field)));
}

// Each --key adds to the list instead of replacing the last one. Whether several are allowed is
// left to Finish_Host_Options, which knows the command and sees them all.
Option_Row Key_Option(Host_Options* options) {
  return Value_Option(
      "--key", "K",
      "query key; its fourth character is the kind letter and only its first eight count; "
      "stream: give it again for each subscription; a key shorter than eight, or whose kind "
      "letter is B, C, P or W, gets a warning: no streamed line matches it; a longer one, a "
      "warning of what the subscription sends and which eight its lines are picked up under",
      std::string(Query_Key) + " for query, " + Stream_Key + " for stream",
      [options](const std::string& value, std::string* error) {
        std::u16string wide;
        // The UTF-16 text is only a test here: the key is stored in UTF-8 as typed, and
        // Finish_Host_Options converts the first one later, by then known to be valid.
        if (!Read_Text("--key", value, &wide, error)) return false;
        options->keys.push_back(value);
        if (options->command == Host_Command::Stream) {
          // The subscription copies the defaults as they stand now, so a default given later does
          // not reach it. It is pushed along with the key, which keeps keys and subscriptions the
          // same length and in the same order for stream.
          options->subscriptions.push_back(
              {value, options->every_instrument, options->fields.timeframe});
        }
        return true;
      });
}

Option_Row Timeframe_Option(Host_Options* options) {
  return Value_Option("--timeframe", "N", "minutes; stream: after a --key, that key's own",
                      std::to_string(Query_Fields().timeframe) + " for query, " +
                          std::to_string(Stream_Timeframe) + " (ticks) for stream",
                      [options](const std::string& value, std::string*) {
                        // With "--timeframe 5 --key A --timeframe 1 --key B", the first value
                        // becomes the default, A starts with 5 and is then changed to 1, and B
                        // copies the default, still 5.
                        Stream_Subscription* own = Own_Subscription(options);
                        int* timeframe =
                            own != nullptr ? &own->timeframe : &options->fields.timeframe;
                        return Read_Int_Option(value, INT_MIN, INT_MAX, Int_Text_Limit, timeframe);
                      });
}

Option_Row Instrument_Option(Host_Options* options, int* instruments) {
  return Value_Option("--instrument", "I",
                      std::string("stream: ") + Stream_Instrument +
                          " stands for the symbol; after a --key, that key's own",
                      std::string("the symbol for query, ") + Stream_Instrument + " for stream",
                      [options, instruments](const std::string& value, std::string* error) {
                        std::u16string wide;
                        if (!Read_Text("--instrument", value, &wide, error)) return false;
                        // Counted only once the text has proved valid. Finish_Host_Options needs
                        // the count to tell an instrument that was given from a default, and to
                        // refuse a second one for query.
                        ++*instruments;
                        Stream_Subscription* own = Own_Subscription(options);
                        // A key's own instrument leaves the defaults alone. Otherwise both forms
                        // of the default are set together: the UTF-16 one in fields, and the UTF-8
                        // one that later keys copy.
                        if (own != nullptr) {
                          own->instrument = value;
                        } else {
                          options->fields.instrument = wide;
                          options->every_instrument = value;
                        }
                        return true;
                      });
}

// The arguments of the submit export, in its order.
Option_Table Submit_Options(Host_Options* options, int* instruments) {
  using Q = Query_Fields;
  // Rows are listed by --help in this order, so a new argument belongs at its place in the
  // export's order.
  return {
      Key_Option(options),
      Text_Option("--symbol", "S", "", &Q::symbol, options),
      Timeframe_Option(options),
      Text_Option("--usertime", "T", "times read YYYY.MM.DD HH:MM:SS", &Q::usertime, options),
      Text_Option("--lastopen", "T", "", &Q::lastopen, options),
      Instrument_Option(options, instruments),
      Text_Option("--lastloaded", "T", "", &Q::lastloaded, options),
      Text_Option("--mtgmt", "M", "", &Q::mtgmt, options),
      Text_Option("--ver", "V", "", &Q::ver, options),
      Number_Option("--days", "", &Q::days, options),
      Text_Option("--customstart", "T", "", &Q::customstart, options),
      Text_Option("--customend", "T", "", &Q::customend, options),
      Text_Option("--company", "C", "", &Q::company, options),
      Number_Option("--account", "", &Q::account, options),
      Number_Option("--reserved", "the integer the reserved pointer points at", &Q::reserved,
                    options),
  };
}

// What check takes besides --help and --version: the key and symbol of the
// query or subscription it makes, and its waits.
Option_Table Check_Options(Host_Options* options) {
  // The --instrument row captures the address of this local, which is gone once the function
  // returns. That does no harm because the row is dropped below; keeping it in check's table would
  // need a counter owned by the caller.
  int instruments = 0;
  Option_Table submit = Submit_Options(options, &instruments);
  Option_Table table;
  for (Option_Row& row : submit) {
    // Only the texts are replaced, since the default key depends on the build; the setter stays
    // the one Key_Option made. With the command Check it adds to keys and makes no subscription.
    if (row.name == "--key") {
      row.help = "check: the key of the query or the subscription; only its first eight count";
      row.shown_default = std::string(Check_Query_Key) + " (a quote) for the request build, " +
                          Stream_Key + " (ticks) for the streaming build";
    }
    // The name is compared before the row is moved from, and the row is not read again afterwards.
    if (row.name == "--key" || row.name == "--symbol") table.push_back(std::move(row));
  }
  table.push_back(Value_Option(
      "--stall-ms", "N",
      "check: milliseconds each step may wait for the server (the connect, the send, each "
      "1 KiB of the answer), as the request build's stall limit bounds its exchanges",
      "the stall limit of this build's modules",
      Int_Setter(1, Stall_Ms_High, Int_Text_Limit, &options->stall_ms)));
  table.push_back(Value_Option(
      "--exchange-ms", "N",
      "check: milliseconds the request build's whole exchange may last (the connect, the send "
      "and the answer), as its exchange limit bounds it",
      "the exchange limit of this build's modules",
      Int_Setter(1, Exchange_Ms_High, Int_Text_Limit, &options->exchange_ms)));
  // This --seconds fills first_line_seconds, while the one for query and stream fills
  // stream_seconds. The two rows never meet in one table, because Own_Options leaves its scripted
  // rows out for check.
  table.push_back(
      Value_Option("--seconds", "N",
                   "check: seconds to wait for the streaming build's first line "
                   "under the key",
                   std::to_string(Check_Seconds),
                   Int_Setter(1, Seconds_Limit, Int_Text_Limit, &options->first_line_seconds)));
  return table;
}

// The host's own options; info takes only --help and --version, check its own.
Option_Table Own_Options(Host_Command command, Host_Options* options) {
  Option_Table table;
  if (command == Host_Command::Check) table = Check_Options(options);
  // Query and stream share the scripted rows, so each accepts the other's waits. Query's table
  // also has --chart, which makes it the larger one and the one Host_Usage prints.
  const bool scripted = command != Host_Command::Info && command != Host_Command::Check;
  if (scripted) {
    table.push_back(
        Value_Option("--timeout", "N", "query: seconds to wait for the answer",
                     std::to_string(options->timeout_seconds),
                     Int_Setter(1, Seconds_Limit, Int_Text_Limit, &options->timeout_seconds)));
  }
  if (command == Host_Command::Query) {
    table.push_back(Value_Option("--chart", "FILE.svg",
                                 "query: draw the answer, OHLC bars as the reference server "
                                 "writes them, as a candlestick chart",
                                 "", [options](const std::string& value, std::string*) {
                                   // Returning false refuses an empty file name.
                                   options->chart = value;
                                   return !value.empty();
                                 }));
  }
  if (scripted) {
    table.push_back(
        Value_Option("--seconds", "N", "stream: seconds to stay subscribed",
                     std::to_string(options->stream_seconds),
                     Int_Setter(1, Seconds_Limit, Int_Text_Limit, &options->stream_seconds)));
    Option_Row lines = Flag_Option("--lines", "stream: print each line even on a terminal",
                                   [options] { options->lines = true; });
    // A flag has no value to show as its default, so this tells what happens without it.
    lines.shown_default =
        "a live table, one row per key (last line, updates, age), cut to the console's width";
    table.push_back(std::move(lines));
    table.push_back(Value_Option(
        "--poll-ms", "N", "milliseconds between pickups", std::to_string(options->poll_ms),
        Int_Setter(Poll_Ms_Low, Poll_Ms_High, Int_Text_Limit, &options->poll_ms)));
  }
  // Replaces the command already read from the first argument, so "query --help" leaves the
  // command as Help.
  table.push_back(Help_Option([options] { options->command = Host_Command::Help; }));
  table.push_back(Version_Option("the program's version, platform and data server",
                                 [options] { options->command = Host_Command::Version; }));
  return table;
}

// The words that name a command, --help's spellings besides.
struct Command_Word {
  const char* word;
  Host_Command command;
};

constexpr Command_Word Command_Words[] = {
    {"help", Host_Command::Help},     {Version_Word, Host_Command::Version},
    {"info", Host_Command::Info},     {"query", Host_Command::Query},
    {"stream", Host_Command::Stream}, {"check", Host_Command::Check},
};

// Reads the command, argv[1]; false when it names none.
bool Read_Command(const std::string& command, Host_Options* options, std::string* error) {
  // Help is tested first because it has option spellings that the table below does not list;
  // "--version" is in the table.
  if (Is_Help_Option(command)) {
    options->command = Host_Command::Help;
    return true;
  }
  for (const Command_Word& named : Command_Words) {
    // The whole word must match, in the same case: neither "Query" nor "que" names a command.
    if (command == named.word) {
      options->command = named.command;
      return true;
    }
  }
  *error = "unknown command " + command;
  return false;
}

// The checks across options, once every one is read, and the default key.
bool Finish_Host_Options(Host_Options* options, int instruments, std::string* error) {
  if (options->module.empty()) {
    *error = options->command == Host_Command::Info ? "give the file to describe"
                                                    : "give the module file to load";
    return false;
  }
  if (options->command == Host_Command::Info) return true;
  // check picks its key by the build the module's facts name.
  if (options->command == Host_Command::Check) {
    // An absent key is no error and stays absent here: Check_Fields supplies the default once the
    // build is known.
    if (options->keys.size() > 1) {
      *error = "check takes one --key";
      return false;
    }
    return true;
  }
  const bool stream = options->command == Host_Command::Stream;
  if (options->keys.empty()) {
    // The default key gets its subscription too, so stream has one for each key in this case as
    // well. With no --key given, every --timeframe and --instrument went to the defaults, and this
    // subscription takes their last values.
    options->keys.push_back(stream ? Stream_Key : Query_Key);
    if (stream) {
      options->subscriptions.push_back(
          {Stream_Key, options->every_instrument, options->fields.timeframe});
    }
  }
  if (options->command == Host_Command::Query && options->keys.size() > 1) {
    *error = "query takes one --key";
    return false;
  }
  // A second --instrument would have silently replaced the first, since query has only one field
  // for it.
  if (options->command == Host_Command::Query && instruments > 1) {
    *error = "query takes one --instrument";
    return false;
  }
  // The query's instrument follows its symbol unless given, as the stream's
  // AUTO stands for the symbol.
  if (options->command == Host_Command::Query && instruments == 0) {
    // Done after all options are read, so the position of --symbol does not matter: "--symbol
    // EURUSD" alone gives the instrument EURUSD too.
    options->fields.instrument = options->fields.symbol;
  }
  // There is at least one key by now. For stream, fields holds only the first; the full list is in
  // subscriptions.
  options->fields.key = From_Utf8(options->keys.front());
  return true;
}

// The usage text's paragraph on check.
std::string Check_Usage() {
  // These lines are broken by hand and go out as they stand, so an edit has to keep their width
  // and line ends.
  return "check tells why a script gets no data. It reads the module's facts without\n"
         "loading it (a module of any platform) and does what that build does, one\n"
         "line per step: the name lookup (request build; the streaming build's dotted\n"
         "address needs none), the TCP connect, then one query as the request build\n"
         "sends it, with the answer's status, body length and time, or one\n"
         "subscription as the streaming build sends it and the first line under its\n"
         "key. It sends nothing the build would not. A failed step is told in one\n"
         "line on standard error, with the address, the likely cause and what to\n"
         "try, and ends with its own exit status. It waits no longer than the build\n"
         "does (its stall, exchange and answer limits, which its first line names);\n"
         "--stall-ms and --exchange-ms shorten its waits.\n";
}

}  // namespace

// The table's setters hold both pointers, so both targets must outlive it. For info and check the
// instruments counter is not used and keeps the caller's value.
Option_Table Host_Option_Table(Host_Command command, Host_Options* options, int* instruments) {
  Option_Table table;
  // Check is left out because Own_Options already takes the rows it needs from the submit options;
  // adding them here would list --key and --symbol twice.
  if (command != Host_Command::Info && command != Host_Command::Check) {
    table = Submit_Options(options, instruments);
  }
  for (Option_Row& row : Own_Options(command, options)) table.push_back(std::move(row));
  return table;
}

bool Parse_Host_Options(int argc, const char* const* argv, Host_Options* options,
                        std::string* error) {
  if (argc < 2) {
    *error = "give a command: query, stream, check or info";
    return false;
  }
  if (!Read_Command(argv[1], options, error)) return false;
  if (options->command == Host_Command::Help || options->command == Host_Command::Version) {
    return true;
  }
  if (options->command == Host_Command::Stream) {
    // Set before any option is read: an explicit --timeframe or --instrument then overrides these
    // values, and a --key copies them. Set afterwards, they would wipe out what the user gave.
    options->fields.timeframe = Stream_Timeframe;
    options->fields.instrument = Wide(Stream_Instrument);
    options->every_instrument = Stream_Instrument;
  }
  const Argument_Setter module = [options](const std::string& argument, std::string* refusal) {
    // An empty module means none was given yet. In "query a.so b.so" the first name is taken and
    // the second is refused as unexpected.
    if (!options->module.empty()) {
      *refusal = "unexpected argument " + argument;
      return false;
    }
    options->module = argument;
    return true;
  };
  int instruments = 0;
  // Reading starts at index 2, past the program's name and the command. The table is a temporary
  // that lives until the call ends, within the lifetime of instruments.
  const Options_Read read = Read_Options(
      argc, argv, 2, Host_Option_Table(options->command, options, &instruments), module, error);
  // An Ended read returns true without the cross-option checks, so the module may be empty then
  // and the caller must look at the command first. Any other unfinished read returns false.
  if (read != Options_Read::Finished) return read == Options_Read::Ended;
  return Finish_Host_Options(options, instruments, error);
}

Query_Fields Check_Fields(const Host_Options& options, Build_Kind kind) {
  Query_Fields fields = options.fields;
  const bool stream = kind == Build_Kind::Streaming;
  // Only the key and the symbol can come from check's options. The timeframe and the instrument
  // are set by kind: a request repeats the symbol as its instrument, while a subscription sends
  // Stream_Instrument.
  fields.key = From_Utf8(!options.keys.empty() ? options.keys.front()
                         : stream              ? Stream_Key
                                               : Check_Query_Key);
  fields.timeframe = stream ? Stream_Timeframe : Query_Fields().timeframe;
  fields.instrument = stream ? Wide(Stream_Instrument) : fields.symbol;
  return fields;
}

std::string Stream_Key_Warning(const std::string& key) {
  const auto key_length = static_cast<std::size_t>(Key_Length);
  // The length is tested first because the kind letter is read by index below, which needs a key
  // that long. At most one warning is returned, the first that applies, and "" means there is
  // none.
  if (key.size() < key_length) {
    return key + " has " + std::to_string(key.size()) +
           " characters, not eight: streamed lines are filed under their first eight, so none "
           "will match it";
  }
  const char kind = key[Kind_Letter_Index];
  // strchr also finds the NUL that ends Refused_Kinds, so without the first test a NUL in the key
  // would count as a refused letter.
  if (kind != '\0' && std::strchr(Refused_Kinds, kind) != nullptr) {
    return key + " has the kind letter " + std::string(1, kind) +
           ", which the streaming build never subscribes";
  }
  if (key.size() == key_length) return "";
  // The module converts the key with its own limit for the subscription, and
  // each line the server sends begins with the key it was sent; the filing and
  // the pickup both cut to eight, so the two meet.
  const std::string sent = key.substr(0, Key_Limit);
  const std::string filed = key.substr(0, key_length);
  const std::string sent_part =
      sent.size() == key.size() ? "all of it" : "its first " + std::to_string(sent.size());
  return key + " has " + std::to_string(key.size()) +
         " characters: the subscription line carries " + sent_part + ", " + sent +
         ", and its lines are filed and picked up under its first eight, " + filed +
         ", so they match it (as they match any key beginning " + filed + ")";
}

std::string Host_Usage() {
  // These only give the option rows something to point at: no setter is called here. Because the
  // options are fresh, the waits read from them show as the built-in defaults.
  Host_Options options;
  int instruments = 0;
  return "usage: orvanta-host query MODULE [options]\n"
         "       orvanta-host stream MODULE [options]\n"
         "       orvanta-host check MODULE [options]\n"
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
         "\n" +
         Check_Usage() +
         "\n"
         "Options take their value as --name value or --name=value. For stream, a\n"
         "--timeframe or --instrument before the first --key is every key's default.\n"
         "\n"
         "The arguments of Send_Query and Online_Subscribe:\n" +
         Option_Lines(Submit_Options(&options, &instruments)) +
         "\n"
         "The host's own:\n" +
         Option_Lines(Own_Options(Host_Command::Query, &options)) +
         "\n"
         "While it waits, the elapsed time shows on standard error if that is a terminal.\n"
         "\n"
         "check's options:\n" +
         Option_Lines(Check_Options(&options)) +
         "\n"
         "Exit status:\n" +
         Exit_Status_Lines();
}
