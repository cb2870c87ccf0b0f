// The stop signal's event and the module's ends of thread and load, shared
// by the Windows platform files and the entry handler.
#pragma once

#include <windows.h>

// A manual-reset event that is set, and stays set, once the stop signal is
// raised; null when none could be made (waits then poll the flag).
HANDLE Wake_Event();

// Closes the event; called last when the module is unloaded.
void Close_Wake();

// Runs the per-thread slot's end for the calling thread, which is ending.
void End_Thread_Slot();
