// What the host's commands have in common: the console they report to, with
// its progress line, and the loading and start-up of the module.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/console.h"
#include "host/host_options.h"
#include "host/module_facts.h"

using Host_Clock = std::chrono::steady_clock;

// Readies standard output and standard error before anything is written.
void Prepare_Console();

// From here on Ctrl-C does not end the program at once but sets the flag that
// Interrupted reads, so the command can clear its status line and unload the
// module first.
void Catch_Interrupt();
bool Interrupted();

// Writes "orvanta-host: <message>" as one line on standard error.
void Report(const std::string& message);

// Reads a whole file of at most Module_File_Limit bytes; false with the reason
// in error when it cannot.
bool Read_Module_File(const std::string& path, std::vector<unsigned char>* bytes,
                      std::string* error);

// Reads the facts of the file at path; when it cannot be read, reports why
// and returns Exit_Not_Loadable, otherwise Exit_Done.
int Read_File_Facts(const std::string& path, Module_Facts* facts);

// The data server ("host:port") the module file at path says it was built
// for as a module of kind; "" when it cannot be read or says nothing.
std::string Module_Server(const std::string& path, Build_Kind kind);

// Loads options.module as kind and starts its background thread; on failure
// reports why and returns the exit code, otherwise Exit_Done.
int Load_And_Start(const Host_Options& options, Build_Kind kind, Script_Module& module);

// Whether stream is a terminal that shows the host's live displays.
bool Live_Display(Console_Stream stream);

// Shows the elapsed time on one line of standard error, when that is a
// terminal; Clear_Progress removes that line.
void Show_Progress(const std::string& what, Host_Clock::time_point start);
void Clear_Progress();
