#include "request/fetch_worker.h"

#include "common/memory.h"
#include "common/server_interface.h"
#include "platform.h"
#include "request/http_get.h"
#include "request/request_state.h"

#ifndef ORVANTA_WORKER_PAUSE_MS
#define ORVANTA_WORKER_PAUSE_MS 100
#endif

namespace {

// Pause after every pass, so the worker takes at most one request per pause.
constexpr int Worker_Pause_Ms = ORVANTA_WORKER_PAUSE_MS;

// Fetches one request and files its result under the request's key.
void Fetch(Keyed_Record* request) {
  Http_Body body;
  const bool fetched = Http_Get(request->payload, &body);
  // An exchange cut short by unload is abandoned: nothing is filed for it.
  if (Stop_Raised()) {
    Mem_Free(body.block);
    return;
  }
  // The answer's own storage becomes the result: a large body is never held twice.
  Keyed_Record* result =
      fetched ? Adopt_Record(request->key, body.block, body.offset, body.length, Result_Lifetime)
              : Make_Record(request->key, No_Data_Text, Result_Lifetime);
  if (fetched && result == nullptr) Mem_Free(body.block);
  Lock_Hold hold(Result_Lock);
  // A result that cannot be filed for want of memory is dropped.
  if (result != nullptr && !Put_Record(Result_Table, result)) Release_Record(result);
  Purge_Expired(Result_Table);
}

}  // namespace

void Fetch_Worker() {
  // The name is looked up before the first request arrives, and later only
  // when the server cannot be reached at its address, so an exchange in steady
  // state never waits for the name service.
  Resolve_Server();
  do {
    Keyed_Record* request = nullptr;
    {
      Lock_Hold hold(Queue_Lock);
      request = Take_Oldest(Request_Queue);
    }
    if (request != nullptr) {
      Fetch(request);
      Release_Record(request);
    }
  } while (Pause_Ms(Worker_Pause_Ms));
}
