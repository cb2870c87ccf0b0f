// The script host's commands, which main dispatches to, and the exit
// statuses they end with.
#pragma once

#include "host/host_options.h"

enum Exit_Code {
  Exit_Done = 0,
  Exit_Timed_Out = 1,
  Exit_Usage = 2,
  Exit_Not_Loadable = 3,
  Exit_Missing_Export = 4,
  Exit_Not_Started = 5,
  Exit_No_Chart = 6,
  Exit_No_Facts = 7,
  // As a shell reports a program that SIGINT ended.
  Exit_Interrupted = 130,
};

int Run_Query(const Host_Options& options);
int Run_Stream(const Host_Options& options);
int Run_Info(const Host_Options& options);
