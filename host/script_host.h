// Loads one build of the library by file name the way the terminal does:
// exports bound by name, texts passed as NUL-terminated UTF-16, integers as
// signed 32-bit values, and every returned text copied at once.
#pragma once

#include <string>

#include "host/query_fields.h"
#include "loader.h"
#include "orvanta.h"

enum class Build_Kind { Request, Streaming };

using Start_Export = Orvanta_Start_Function;
using Submit_Export = Orvanta_Submit_Function;
using Pickup_Export = Orvanta_Pickup_Function;

// The three exports of a loaded build: InitDLL, Send_Query and
// Receive_Information, or Online_Init, Online_Subscribe and Online_Data.
struct Script_Module {
  void* handle = nullptr;
  Start_Export start = nullptr;
  Submit_Export submit = nullptr;
  Pickup_Export pickup = nullptr;
};

// False, with nothing loaded, when the file cannot be loaded or lacks an export.
bool Load_Script_Module(const char* path, Build_Kind kind, Script_Module& module);

enum class Load_Outcome { Loaded, Not_Loadable, Missing_Export };

// Load_Script_Module that tells why nothing was loaded; missing receives the
// name of the first export the file lacks.
Load_Outcome Open_Script_Module(const char* path, Build_Kind kind, Script_Module& module,
                                std::string* missing = nullptr);
void Unload_Script_Module(Script_Module& module);

// Calls the submit export with every text of fields.
int Submit(const Script_Module& module, const Query_Fields& fields);

// Calls the pickup export and copies its answer; length receives the length
// the export wrote.
std::u16string Pick_Up_Text(const Script_Module& module, const std::u16string& key,
                            int* length = nullptr);
