// orvanta-host: runs a script's cycle against one build of the library,
// loaded from its file the way the terminal loads it.
#include <cstdio>

#include "host/command_common.h"
#include "host/commands.h"

int main(int argc, char** argv) {
  Prepare_Console();
  Host_Options options;
  std::string error;
  if (!Parse_Host_Options(argc, argv, &options, &error)) {
    Report(error + " (see orvanta-host --help)");
    return Exit_Usage;
  }
  switch (options.command) {
    case Host_Command::Help:
      std::fputs(Host_Usage().c_str(), stdout);
      return Exit_Done;
    case Host_Command::Query:
      return Run_Query(options);
    case Host_Command::Stream:
      return Run_Stream(options);
  }
  return Exit_Usage;
}
