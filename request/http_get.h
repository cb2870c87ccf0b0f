// One HTTP/1.0 exchange with the data server.
#pragma once

#include <cstddef>

#include "request/http_answer.h"

// An exchange fails unless each Progress_Bytes of its answer arrives within
// the stall limit of the last, so a server that trickles cannot hold it.
constexpr std::size_t Progress_Bytes = 1024;

// Looks the server's name up and keeps its address for the exchanges that
// follow; false when the name cannot be resolved.
bool Resolve_Server();

// An answer's body, in the storage the answer was read into.
struct Http_Body {
  char* block = nullptr;   // from Mem_Alloc; the caller's to free or adopt
  std::size_t offset = 0;  // where the body starts in block
  std::size_t length = 0;  // of the body, which a NUL follows
};

// Fetches the query line. True with the answer's body when the exchange
// succeeded and the body is not empty; false, with nothing kept, otherwise.
// Without a kept address it resolves the server's name first; when a connect
// to the kept address fails, it resolves again and, if the address changed,
// makes the exchange once more.
bool Http_Get(const char* query_line, Http_Body* body);

// Ends the socket service if an exchange started it; called at unload.
void Stop_Socket_Service();
