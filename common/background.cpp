#include "common/background.h"

namespace {

// Unload waits this long for the thread to leave its loop.
constexpr int Unload_Wait_Ms = 750;

}  // namespace

Start_Outcome Start_Once(Background_Worker& worker, void (*entry)()) {
  Lock_Hold hold(worker.lock);
  if (worker.started) return Start_Outcome::Running;
  worker.started = Start_Thread(worker.thread, entry);
  return worker.started ? Start_Outcome::Started : Start_Outcome::Failed;
}

void Finish_Worker(Background_Worker& worker) {
  Raise_Stop();
  Lock_Hold hold(worker.lock);
  Finish_Thread(worker.thread, Unload_Wait_Ms);
  worker.started = false;
}
