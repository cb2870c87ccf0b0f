// What a load of --data found, as the log says it at start-up and after each
// reload.
#pragma once

#include <string>

#include "server/sources/user_data.h"

// One line per file of data: what it serves, or why it serves nothing.
void Log_Loaded_Files(const User_Data& data);

// A warning for each file of directory that the load does not serve.
void Log_Skipped_Files(const std::string& directory, const User_Data_Notes& notes);

// "cannot read DIR/NAME: reason", for a file the load could not read.
std::string Unreadable_File(const std::string& directory, const std::string& note);
