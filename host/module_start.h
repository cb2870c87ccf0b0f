// A command's module loaded and its background thread started.
#pragma once

#include "host/host_options.h"
#include "host/script_host.h"

// Loads options.module as kind and starts its background thread; on failure
// reports why and returns the exit code, otherwise Exit_Done.
int Load_And_Start(const Host_Options& options, Build_Kind kind, Script_Module& module);
