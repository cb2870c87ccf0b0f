#include "server/net/data_report.h"

#include "server/log.h"

void Log_Loaded_Files(const User_Data& data) {
  for (const auto& [name, file] : data) {
    Log_Event("server", "-", "loaded " + Log_Safe(Describe_User_File(name, file.report)));
  }
}

void Log_Unserved_Files(const std::string& directory, const User_Data_Notes& notes) {
  for (const User_File_Note& note : notes) {
    Log_Warning(Log_Safe(directory + "/" + note.name + ": " + note.reason +
                         (note.kept ? ": its rows as loaded before are served" : ": not served")));
  }
}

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
