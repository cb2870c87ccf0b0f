// The Windows side of the waits: the stop signal's wake, a manual-reset
// event, and what one wait step can watch. The shared room's Wait_For steps
// through Wait_Step (wake.cpp); its declarations are in platform/shared.h.
// No system header comes in here: the shared room includes this one.
#pragma once

#include "platform.h"

// What a wait step watches besides the event. Made by default it watches
// nothing: the step is a pause.
struct Wait_Target {
  // An event the system sets: the end of an overlapped operation or of a
  // lookup.
  void* event = nullptr;
  // Or a socket, for room to send. Found with select, which cannot watch the
  // event as well.
  Socket_Handle socket = No_Socket;
  // The socket's connect is on its way: a failed connect also ends the wait.
  bool connecting = false;
  // Bytes to receive, the connection's end or its failure end the wait too.
  bool receiving = false;
};

// Closes the event; called last when the module is unloaded.
void Close_Wake();
