// One HTTP/1.0 exchange with the data server.
#pragma once

#include <cstddef>

// The most bytes of one answer, header included. A longer answer fails the
// exchange, so no server can grow the host's memory without bound.
constexpr std::size_t Answer_Limit = std::size_t{64} * 1024 * 1024;

// Looks the server's name up and keeps its address for the exchanges that
// follow; false when the name cannot be resolved.
bool Resolve_Server();

// Fetches the query line and returns the answer's body, or the empty text on
// any failure or an empty body; never null. The text lives in *storage,
// which the caller frees with Mem_Free (null when nothing was kept).
// Without a kept address it resolves the server's name first; when a connect
// to the kept address fails, it resolves again and, if the address changed,
// makes the exchange once more.
const char* Http_Get(const char* query_line, char** storage);

// Ends the socket service if an exchange started it; called at unload.
void Stop_Socket_Service();
