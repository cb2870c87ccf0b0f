// The command-line reading both programs share from kit/, seen through each
// program's parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_options.h"
#include "server/options.h"

namespace {

// Runs tables of command lines through the host's and the server's parsers and compares the reason
// each one gives with the expected text. Each case names a Program, and Refusal turns its
// arguments into a count and an argv, calls that program's parser with fresh options, and gives
// back the error or an empty string. The values read into the options are not looked at, only
// whether the line is taken and in which words it is refused.
enum class Program { Host, Server };

// The reason the program's parser gives, or "" when it takes the line.
std::string Refusal(Program program, std::vector<const char*> arguments) {
  // The parsers get the arguments as main would, with the program's name first, so count includes
  // it: {"--tick-ms"} becomes a count of 2. The vector is taken by value, so the case's own list
  // stays as written.
  arguments.insert(arguments.begin(), "program");
  const int count = static_cast<int>(arguments.size());
  std::string error;
  bool taken = false;
  if (program == Program::Host) {
    Host_Options options;
    taken = Parse_Host_Options(count, arguments.data(), &options, &error);
  } else {
    Server_Options options;
    taken = Parse_Server_Options(count, arguments.data(), 80, 25052, &options, &error);
  }
  // An empty string stands for acceptance, so a parser that returns false must also fill error for
  // its refusal to be seen.
  return taken ? "" : error;
}

TEST(KitCommandLine, BothProgramsReadValuesAndNumbersAndGiveTheirReasons) {
  struct Case {
    Program program;
    std::vector<const char*> arguments;
    std::string refusal;
  };
  // Many cases stand in pairs on either side of a limit. A number is bounded in length as well as
  // in value: --days takes 9 written with eleven digits but not with twelve, and --http-port takes
  // 65535 in nine digits but not in ten. An empty value after "=" is good for the text --symbol
  // and bad for a number. After -h, --help or --version the rest of the line is not judged, so an
  // unknown --colour behind them is no error.
  const Case cases[] = {
      {Program::Host, {"query", "m.so", "--poll-ms", "10000"}, ""},
      {Program::Host, {"query", "m.so", "--account", "-2147483648"}, ""},
      {Program::Host, {"query", "m.so", "--days", "00000000009"}, ""},
      {Program::Host,
       {"query", "m.so", "--days", "000000000009"},
       "bad value for --days: 000000000009"},
      {Program::Host, {"query", "m.so", "--poll-ms", "10001"}, "bad value for --poll-ms: 10001"},
      {Program::Host, {"query", "m.so", "--poll-ms", "5x"}, "bad value for --poll-ms: 5x"},
      {Program::Host, {"query", "m.so", "--timeout"}, "--timeout needs a value"},
      {Program::Host, {"query", "m.so", "--colour", "red"}, "unknown option --colour"},
      {Program::Host, {"query", "m.so", "--timeout=5", "--key=ABCD0001"}, ""},
      {Program::Host, {"query", "m.so", "--symbol="}, ""},
      {Program::Host, {"query", "m.so", "--timeout="}, "bad value for --timeout: "},
      {Program::Host, {"query", "m.so", "--verbose"}, "unknown option --verbose"},
      {Program::Host, {"query", "m.so", "--colour=red"}, "unknown option --colour"},
      {Program::Host, {"query", "m.so", "--lines=yes"}, "--lines takes no value"},
      {Program::Host, {"stream", "m.so", "--chart=x.svg"}, "unknown option --chart"},
      {Program::Host, {"query", "m.so", "-h", "--colour"}, ""},
      {Program::Server, {"--http-port", "65535", "--tick-ms", "10", "--quiet"}, ""},
      {Program::Server, {"--http-port", "000065535"}, ""},
      {Program::Server, {"--http-port", "0000065535"}, "bad value for --http-port: 0000065535"},
      {Program::Server, {"--stream-port", "0"}, "bad value for --stream-port: 0"},
      {Program::Server, {"--tick-ms", "60001"}, "bad value for --tick-ms: 60001"},
      {Program::Server, {"--tick-ms"}, "--tick-ms needs a value"},
      {Program::Server, {"extra"}, "unknown argument extra"},
      {Program::Server, {"--colour", "red"}, "unknown option --colour"},
      {Program::Server, {"--http-port=8080", "--address=127.0.0.2", "--tick-ms", "10"}, ""},
      {Program::Server, {"--tick-ms="}, "bad value for --tick-ms: "},
      {Program::Server, {"--calendar", "24x7", "--calendar=fx"}, ""},
      {Program::Server, {"--calendar", "weekdays"}, "bad value for --calendar: weekdays"},
      {Program::Server, {"--verbose"}, "unknown option --verbose"},
      {Program::Server, {"--quiet=yes"}, "--quiet takes no value"},
      {Program::Server, {"--help", "--colour"}, ""},
      {Program::Server, {"--quiet", "--version", "extra"}, ""},
  };
  for (const Case& c : cases) {
    // The last argument labels a failure, so every case needs at least one argument, as back() on
    // an empty vector is undefined.
    EXPECT_EQ(Refusal(c.program, c.arguments), c.refusal)
        << (c.program == Program::Host ? "host " : "server ") << c.arguments.back();
  }
}

}  // namespace
