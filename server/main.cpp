// orvanta-server: a data server for trying scripts without the real one. It
// speaks both protocols the library uses, on loopback unless told otherwise.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "common/build_settings.h"
#include "common/server_interface.h"
#include "kit/version_text.h"
#include "server/log.h"
#include "server/net/data_report.h"
#include "server/net/server.h"
#include "server/options.h"
#include "server/system/process.h"

namespace {

const char* Source_Name(const Server_Options& options) {
  switch (options.source) {
    case Data_Source::Synthetic:
      return "synthetic data";
    case Data_Source::User_Files:
      return "the CSV files of";
    case Data_Source::Record:
      return "recording into";
    case Data_Source::Replay:
      return "replaying";
  }
  return "";
}

// What a user can do about a port the system will not give: the option
// that chooses the port and the build setting the modules must then carry.
struct Port_Setting {
  const char* option;
  const char* build_setting;
};
constexpr Port_Setting Http_Port_Setting{"--http-port", "HTTP_PORT"};
constexpr Port_Setting Stream_Port_Setting{"--stream-port", "STREAM_PORT"};

std::string Listen_Failure(const std::string& address, std::uint16_t port,
                           const std::error_code& code, const Port_Setting& setting) {
  std::string text =
      "cannot listen on " + address + ":" + std::to_string(port) + ": " + code.message();
  // Windows answers access denied for the ports it keeps for itself.
  if (code != asio::error::address_in_use && code != asio::error::access_denied) return text;
  text += std::string(": port ") + std::to_string(port) + " is taken or reserved" +
          (port < 1024 ? " (ports below 1024 need privileges)" : "") + "; choose another with " +
          setting.option + ", and build the modules for that port (make dist " +
          setting.build_setting + "=<port>)";
  return text;
}

bool Listen(asio::ip::tcp::acceptor& acceptor, const std::string& address, std::uint16_t port,
            const Port_Setting& setting, std::string* error) {
  std::error_code code;
  const asio::ip::address ip = asio::ip::make_address(address, code);
  if (code) {
    *error = "bad address " + address;
    return false;
  }
  const asio::ip::tcp::endpoint endpoint(ip, port);
  acceptor.open(endpoint.protocol(), code);
  if (!code && Reuse_Listening_Address()) {
    acceptor.set_option(asio::socket_base::reuse_address(true), code);
  }
  if (!code) acceptor.bind(endpoint, code);
  if (!code) acceptor.listen(asio::socket_base::max_listen_connections, code);
  if (code) {
    *error = Listen_Failure(address, port, code, setting);
    return false;
  }
  return true;
}

// Says at start-up what --data and --replay found, so a file that serves
// nothing, or a directory that holds nothing, is seen before a script asks.
void Report_Data(const Server& server) {
  const Server_Options& options = server.options;
  if (options.source == Data_Source::User_Files) {
    bool usable = false;
    for (const auto& [name, file] : *server.user_data) usable = usable || file.report.rows != 0;
    Log_Loaded_Files(*server.user_data);
    if (!usable) {
      Log_Warning("no usable data file in " + options.directory +
                  " (SYMBOL_TIMEFRAME.csv or SYMBOL_ticks.csv with timed rows): every bar and "
                  "tick query gets 404 or no rows");
    }
  } else if (options.source == Data_Source::Replay && server.recording.answers.empty() &&
             server.recording.lines.empty()) {
    Log_Warning("nothing recorded in " + options.directory +
                ": every query gets 404 and no subscription gets a line");
  }
}

// Loads the CSV files of --data into server, logging what it left out.
bool Load_User_Files(Server& server, std::string* error) {
  const Server_Options& options = server.options;
  auto data = std::make_shared<User_Data>();
  User_Data_Notes notes;
  const bool loaded = Load_User_Data(options.directory, {}, {}, data.get(), error, &notes);
  server.user_data = std::move(data);
  Log_Unserved_Files(options.directory, notes);
  return loaded;
}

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
      return Load_User_Files(server, error);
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

std::string Listening_Line(const Server_Options& options) {
  std::string line = "listening: http " + options.address + ":" +
                     std::to_string(options.http_port) + ", stream " + options.address + ":" +
                     std::to_string(options.stream_port) + ", " + Source_Name(options);
  if (!options.directory.empty()) line += " " + options.directory;
  if (options.source == Data_Source::Record) {
    line += " from " + options.upstream_host + ":" + std::to_string(options.upstream_http_port) +
            " and :" + std::to_string(options.upstream_stream_port);
  }
  return line;
}

// Serves on both listeners until asked to stop (Ctrl-C, SIGTERM, a console
// closed), then stops every thread.
void Serve(Server& server) {
  // A stop closes both listeners and every connection: io.run() returns,
  // stream_io is stopped, the workers drop what they have not started and
  // finish what they have, and the handlers left are destroyed with both.
  Watch_Stop_Requests([&server] {
    asio::post(server.io, [&server] {
      Log_Event("server", "-", "stopping");
      server.io.stop();
    });
  });
  Start_Http_Side(server);
  Start_Stream_Side(server);
  if (server.options.source == Data_Source::User_Files) Start_Data_Watch(server);
  Report_Data(server);
  Log_Event("server", "-", Listening_Line(server.options));
  // Which process to stop, for a script that started it in the background.
  Log_Event("server", "-", "process " + std::to_string(Process_Id()));
  std::thread stream_thread([&server] { server.stream_io.run(); });
  server.io.run();
  server.stream_io.stop();
  stream_thread.join();
  server.workers.stop();
  server.workers.join();
  End_Stop_Requests();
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
  const Server_Options& options = server.options;
  if (!Load_Source(server, &error) ||
      !Listen(server.http_acceptor, options.address, options.http_port, Http_Port_Setting,
              &error) ||
      !Listen(server.stream_acceptor, options.address, options.stream_port, Stream_Port_Setting,
              &error)) {
    std::fprintf(stderr, "orvanta-server: %s\n", error.c_str());
    return 1;
  }
  Serve(server);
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
