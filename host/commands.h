// The script host's two commands and what they share.
#pragma once

#include <chrono>
#include <string>

#include "host/console.h"
#include "host/host_options.h"

enum Exit_Code {
  Exit_Done = 0,
  Exit_Timed_Out = 1,
  Exit_Usage = 2,
  Exit_Not_Loadable = 3,
  Exit_Missing_Export = 4,
  Exit_Not_Started = 5,
  Exit_No_Chart = 6,
};

using Host_Clock = std::chrono::steady_clock;

// Writes "orvanta-host: <message>" as one line on standard error.
void Report(const std::string& message);

// Loads options.module as kind and starts its background thread; on failure
// reports why and returns the exit code, otherwise Exit_Done.
int Load_And_Start(const Host_Options& options, Build_Kind kind, Script_Module& module);

// Whether stream is a terminal that shows the host's live displays.
bool Live_Display(Console_Stream stream);

// Shows the elapsed time on one line of standard error, when that is a
// terminal; Clear_Progress removes that line.
void Show_Progress(const std::string& what, Host_Clock::time_point start);
void Clear_Progress();

int Run_Query(const Host_Options& options);
int Run_Stream(const Host_Options& options);
