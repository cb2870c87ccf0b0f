// orvanta-host: runs a script's cycle against one build of the library,
// loaded from its file the way the terminal loads it.
#include <cstdio>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "host/commands.h"
#include "host/console.h"
#include "host/console_lines.h"
#include "program_text/version_text.h"

int main(int argc, char** argv) {
  Prepare_Console();
  const std::vector<std::string> arguments = Program_Arguments(argc, argv);
  // The pointers in words borrow the characters of arguments, so arguments must stay alive and
  // unchanged for as long as words is read.
  std::vector<const char*> words;
  words.reserve(arguments.size());
  for (const std::string& argument : arguments) words.push_back(argument.c_str());
  Host_Options options;
  std::string error;
  // Unlike argv, words has no null pointer after its last entry, so the count passed here is the
  // only end mark.
  if (!Parse_Host_Options(static_cast<int>(words.size()), words.data(), &options, &error)) {
    Report(error + " (see orvanta-host --help)");
    return Exit_Usage;
  }
  // Each case returns, so what a Run_ function returns becomes the process's exit status.
  switch (options.command) {
    case Host_Command::Help:
      std::fputs(Host_Usage().c_str(), stdout);
      return Exit_Done;
    // Two endpoints are shown: Server_Host with Http_Port, then Server_Address with Stream_Port.
    case Host_Command::Version:
      std::fputs(Version_Text("orvanta-host", Build_Version, Build_Platform,
                              std::string(Server_Host) + ":" + std::to_string(Http_Port),
                              std::string(Server_Address) + ":" + std::to_string(Stream_Port))
                     .c_str(),
                 stdout);
      return Exit_Done;
    case Host_Command::Query:
      return Run_Query(options);
    case Host_Command::Stream:
      return Run_Stream(options);
    case Host_Command::Info:
      return Run_Info(options);
    case Host_Command::Check:
      return Run_Check(options);
  }
  // Reached only if command holds a value outside the enumerators.
  return Exit_Usage;
}
