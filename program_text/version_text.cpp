#include "program_text/version_text.h"

std::string Server_List(const std::string& http, const std::string& stream) {
  std::string list;
  if (!http.empty()) list = http + " (HTTP)";
  if (!http.empty() && !stream.empty()) list += " and ";
  if (!stream.empty()) list += stream + " (stream)";
  return list;
}

std::string Version_Text(const std::string& program, const std::string& version,
                         const std::string& platform, const std::string& http,
                         const std::string& stream) {
  return program + " " + version + " (" + platform + ")\nbuilt for the data server " +
         Server_List(http, stream) + "\n";
}
