// An outage the console asks for: a side's listener closed for a while, so
// new connections are refused, and opened again on the same address and
// port.
#pragma once

#include "server/net/server.h"

// On io's thread: closes the HTTP listener and, on stream_io's thread, the
// stream listener, dropping every stream connection, for seconds. False,
// doing nothing, while an outage runs.
bool Start_Outage(Server& server, int seconds, bool http, bool stream);

// The outage now. Safe from any thread.
Outage_View Outage_Now(Server& server);
