// The POSIX side of the waits: the stop signal's wake, a pipe, and what one
// wait step can watch. The shared room's Wait_For steps through Wait_Step
// (wake.cpp); its declarations are in platform/shared.h.
#pragma once

struct gaicb;

// What a wait step watches besides the pipe. Made by default it watches
// nothing: the step is a pause.
struct Wait_Target {
  // A socket, polled for events (POLLIN or POLLOUT).
  int fd = -1;
  short events = 0;
  // Or a lookup of the C library, whose own wait cannot watch the pipe as
  // well.
  gaicb* lookup = nullptr;
};

// Closes the pipe; called last when the module is unloaded.
void Close_Wake();
