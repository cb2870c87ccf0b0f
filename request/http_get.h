// One HTTP/1.0 exchange with the data server.
#pragma once

// Fetches the query line and returns the answer's body, or the empty text on
// any failure or an empty body; never null. The text lives in *storage,
// which the caller frees with Mem_Free (null when nothing was kept).
const char* Http_Get(const char* query_line, char** storage);

// Ends the socket service if an exchange started it; called at unload.
void Stop_Socket_Service();
