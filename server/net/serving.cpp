// The server's run: both sides and the data watch started, what it serves
// said, then both I/O threads run until the user asks it to stop.
#include <string>
#include <thread>

#include "server/log.h"
#include "server/net/data_report.h"
#include "server/net/server.h"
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

}  // namespace

void Run_Until_Stopped(Server& server) {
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
