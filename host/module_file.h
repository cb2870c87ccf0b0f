// A module or program file's facts, read from the file without loading it.
#pragma once

#include <string>

#include "host/module_facts.h"
#include "host/script_host.h"

// Reads the file at path, of at most Module_File_Limit bytes, and its facts;
// false with the reason in error when it cannot be read.
bool Read_File_Facts(const std::string& path, Module_Facts* facts, std::string* error);

// Read_File_Facts for a command that needs them: when the file cannot be
// read, reports why and returns Exit_Not_Loadable, otherwise Exit_Done.
int Read_Command_Facts(const std::string& path, Module_Facts* facts);

// The data server ("host:port") the module file at path says it was built
// for as a module of kind; "" when it cannot be read or says nothing.
std::string Module_Server(const std::string& path, Build_Kind kind);
