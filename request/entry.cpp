// The request build's start-up, pickup export and unload.
#include "common/background.h"
#include "common/pickup.h"
#include "orvanta.h"
#include "platform.h"
#include "request/fetch_worker.h"
#include "request/http_get.h"
#include "request/request_state.h"
#include "request/results.h"

Record_Table Request_Queue;
Lock Queue_Lock;

namespace {

Background_Worker worker;

}  // namespace

ORVANTA_EXPORT int ORVANTA_CALL InitDLL(int* result) {
  const Start_Outcome outcome = Start_Once(worker, Fetch_Worker);
  if (result != nullptr) *result = outcome == Start_Outcome::Failed ? -1 : 1;
  return 1;
}

ORVANTA_EXPORT const char16_t* ORVANTA_CALL Receive_Information(int* length_out,
                                                                const char16_t* key) {
  return Pick_Up(Result_Table, Result_Lock, length_out, key);
}

void Module_Unload() {
  // The worker goes first: it takes from the queue, files into the results and uses the socket
  // service, all of which are torn down below.
  Finish_Worker(worker);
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
