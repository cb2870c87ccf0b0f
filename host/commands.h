// The script host's commands, which main dispatches to, and the exit
// statuses they end with (exit_status.h).
#pragma once

#include "host/exit_status.h"
#include "host/host_options.h"

int Run_Query(const Host_Options& options);
int Run_Stream(const Host_Options& options);
int Run_Info(const Host_Options& options);
int Run_Check(const Host_Options& options);

// What one connect to server ("address:port") finds, for stream's report
// when no line came: "it accepts connections", or why it failed; "" when it
// could not try.
std::string Probe_Server(const std::string& server);
