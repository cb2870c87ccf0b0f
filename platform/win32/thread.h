// What the Windows thread file (thread.cpp) gives the entry handler beyond
// platform.h: the per-thread slot has no exit call of the system's, so the
// handler makes it.
#pragma once

// Runs the per-thread slot's end for the calling thread, which is ending.
void End_Thread_Slot();
