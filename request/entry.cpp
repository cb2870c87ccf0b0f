// The request build's start-up, pickup export and unload.
#include "common/pickup.h"
#include "platform.h"
#include "request/fetch_worker.h"
#include "request/http_get.h"
#include "request/request_state.h"

Record_Table Request_Queue;
Lock Queue_Lock;
Record_Table Result_Table;
Lock Result_Lock;

namespace {

// Unload waits this long for the worker to leave its loop.
constexpr int Unload_Wait_Ms = 750;

// Makes the test for a running worker and its start one step.
Lock start_lock;
Background_Thread worker;
bool worker_started = false;

}  // namespace

ORVANTA_EXPORT int ORVANTA_CALL InitDLL(int* result) {
  Lock_Hold hold(start_lock);
  if (!worker_started) worker_started = Start_Thread(worker, Fetch_Worker);
  *result = worker_started ? 1 : -1;
  return 1;
}

ORVANTA_EXPORT const char16_t* ORVANTA_CALL Receive_Information(int* length_out,
                                                                const char16_t* key) {
  return Pick_Up(Result_Table, Result_Lock, length_out, key);
}

void Module_Unload() {
  Raise_Stop();
  {
    Lock_Hold hold(start_lock);
    Finish_Thread(worker, Unload_Wait_Ms);
    worker_started = false;
  }
  {
    Lock_Hold hold(Queue_Lock);
    Clear_Table(Request_Queue);
  }
  {
    Lock_Hold hold(Result_Lock);
    Clear_Table(Result_Table);
  }
  Release_Answers();
  Stop_Socket_Service();
}
