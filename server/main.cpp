// orvanta-server: a data server for trying scripts without the real one. It
// speaks both protocols the library uses, on loopback unless told otherwise.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "common/server_interface.h"
#include "program_text/version_text.h"
#include "server/log.h"
#include "server/net/ports.h"
#include "server/net/server.h"
#include "server/options.h"
#include "server/system/process.h"

namespace {

// Makes the directory --record writes into, and checks that it can.
bool Make_Record_Directory(const std::string& directory, std::string* error) {
  // The reason is the one the making gave: the check after it only finds
  // that nothing is there.
  const std::filesystem::path path = std::filesystem::u8path(directory);
  std::error_code made;
  std::filesystem::create_directories(path, made);
  std::error_code checked;
  if (!std::filesystem::is_directory(path, checked)) {
    *error = "cannot make the directory " + directory + ": " +
             (made      ? made.message()
              : checked ? checked.message()
                        : "it is not a directory");
    return false;
  }
  return Check_Recording_Writable(directory, error);
}

// Readies the source the options name; false with the reason in error.
bool Load_Source(Server& server, std::string* error) {
  switch (server.options.source) {
    case Data_Source::User_Files:
      return Load_Data(server, error);
    case Data_Source::Replay:
      return Load_Recording(server.options.directory, &server.recording, error);
    case Data_Source::Record:
      return Make_Record_Directory(server.options.directory, error);
    case Data_Source::Synthetic:
      break;
  }
  return true;
}

// The process-wide settings the options choose, made before anything runs.
void Prepare_Process(const Server_Options& options) {
  Set_Logging(options.log);
  Set_Recording_Warnings(Log_Warning);
  // A log reader that went away, or a recording file over its size limit,
  // fails the write instead of ending the server.
  Ignore_Write_Signals();
  Set_Trading_Calendar(options.calendar);
}

int Run_Server(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  Server server;
  std::string error;
  if (!Parse_Server_Options(static_cast<int>(arguments.size()), argv.data(), Http_Port, Stream_Port,
                            &server.options, &error)) {
    std::fprintf(stderr, "orvanta-server: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (server.options.help) {
    std::fputs(Server_Usage(Http_Port, Stream_Port).c_str(), stdout);
    return 0;
  }
  if (server.options.version) {
    std::fputs(Version_Text("orvanta-server", Build_Version, Build_Platform,
                            std::string(Server_Host) + ":" + std::to_string(Http_Port),
                            std::string(Server_Address) + ":" + std::to_string(Stream_Port))
                   .c_str(),
               stdout);
    return 0;
  }
  Prepare_Process(server.options);
  server.console.version = Build_Version;
  server.console.platform = Build_Platform;
  if (!Load_Source(server, &error) || !Open_Listeners(server, &error)) {
    std::fprintf(stderr, "orvanta-server: %s\n", error.c_str());
    return 1;
  }
  Run_Until_Stopped(server);
  Stop_Logging();
  return 0;
}

}  // namespace

// Asio reports what it cannot do by throwing, as does a failed allocation: the
// server then says why and ends as one that could not go on.
int main(int argc, char** argv) {
  try {
    return Run_Server(Program_Arguments(argc, argv));
  } catch (const std::exception& failure) {
    Stop_Logging();
    std::fprintf(stderr, "orvanta-server: %s\n", failure.what());
    return 1;
  }
}
