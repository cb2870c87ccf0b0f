// What a load of --data found, as the log says it at start-up and after each
// reload, and what --replay found.
#pragma once

#include <string>

#include "server/net/server.h"
#include "server/sources/user_data.h"

// One line per file of data: what it serves, or why it serves nothing.
void Log_Loaded_Files(const User_Data& data);

// A warning for each file of directory that the load left out, or served
// as it was loaded before: "DIR/NAME: reason: not served".
void Log_Unserved_Files(const std::string& directory, const User_Data_Notes& notes);

// Says at start-up what --data and --replay found, so a file that serves
// nothing, or a directory that holds nothing, is seen before a script asks.
void Report_Data(const Server& server);
