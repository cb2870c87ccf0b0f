// How both programs name a build's data server and themselves: the server
// line of orvanta-host info and the text of --version.
#pragma once

#include <string>

// "host:port (HTTP) and address:port (stream)", either part left out when
// empty; empty when both are.
std::string Server_List(const std::string& http, const std::string& stream);

// What --version prints: "<program> <version> (<platform>)", then the data
// server the build was made for.
std::string Version_Text(const std::string& program, const std::string& version,
                         const std::string& platform, const std::string& http,
                         const std::string& stream);
