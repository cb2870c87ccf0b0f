// A build's one background thread: started at most once per load by its
// start-up export, finished at unload.
#pragma once

#include "platform.h"

struct Background_Worker {
  Lock lock;  // makes the test for a running thread and its start one step
  Background_Thread thread;
  bool started = false;
};

enum class Start_Outcome { Started, Running, Failed };

// Starts entry unless the worker runs; a failed start is tried again next time.
Start_Outcome Start_Once(Background_Worker& worker, void (*entry)());

// Raises the module's stop signal, which wakes the thread wherever it waits,
// and waits until it has finished.
void Finish_Worker(Background_Worker& worker);
