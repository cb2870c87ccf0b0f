#include "request/fetch_worker.h"

#include <memory>

#include "common/build_settings.h"
#include "common/server_interface.h"
#include "platform.h"
#include "platform/allocation.h"
#include "request/http_get.h"
#include "request/request_state.h"
#include "request/results.h"

namespace {

// Frees an answer's block that did not become a result.
struct Block_Free {
  void operator()(char* block) const { Mem_Free(block); }
};

}  // namespace

void Fetch(Keyed_Record* request) {
  Http_Body body;
  Http_Get(request->payload, &body);
  // Held until it becomes the result; a failed exchange leaves it null.
  std::unique_ptr<char, Block_Free> answer(body.block);
  // An exchange cut short by unload is abandoned: nothing is filed for it.
  if (Stop_Raised()) return;
  Keyed_Record* result = nullptr;
  if (answer != nullptr && Room_For(request->key, body.length)) {
    // The answer's own storage becomes the result: a large body is never held
    // twice. A block Adopt_Record cannot take stays its caller's.
    char* block = answer.release();
    result = Adopt_Record(request->key, block, body.offset, body.length, Result_Lifetime);
    if (result == nullptr) answer.reset(block);
  }
  // An answer past the limit, or one that memory cannot make a result of,
  // still ends its query: with the no-data text, made once the answer's
  // storage is free.
  if (result == nullptr) {
    answer.reset();
    result = Make_Record(request->key, No_Data_Text, Result_Lifetime);
  }
  File_Result(result);
}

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
    // The pause after every pass lets the worker take at most one request
    // per pause.
  } while (Pause_Ms(Worker_Pause_Ms));
}
