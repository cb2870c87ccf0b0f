// The stop signal's descriptor, shared by the POSIX pauses and socket waits.
#pragma once

// A descriptor that becomes readable, and stays readable, once the stop
// signal is raised; -1 when none could be made (waits then poll the flag).
int Wake_Fd();

// Closes the descriptor; called last when the module is unloaded.
void Close_Wake();
