#include "server/net/data_report.h"

#include "server/log.h"

void Log_Loaded_Files(const User_Data& data) {
  for (const auto& [name, file] : data) {
    Log_Event("server", "-", "loaded " + Log_Safe(Describe_User_File(name, file.report)));
  }
}

namespace {

std::string Path_Of(const std::string& directory, const std::string& note) {
  std::string path = directory;
  path += '/';
  path += note;
  return path;
}

}  // namespace

void Log_Skipped_Files(const std::string& directory, const User_Data_Notes& notes) {
  for (const std::string& note : notes.skipped) Log_Warning(Log_Safe(Path_Of(directory, note)));
}

std::string Unreadable_File(const std::string& directory, const std::string& note) {
  return "cannot read " + Log_Safe(Path_Of(directory, note));
}
