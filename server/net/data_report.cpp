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
