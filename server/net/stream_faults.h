// The stream side's faults on demand (--stream-fault).
#pragma once

#include <memory>

#include "server/net/server.h"

struct Stream_Client;

// Starts the fault's timer for a client just connected, when the server runs
// with a stream fault.
void Start_Stream_Fault(Server& server, const std::shared_ptr<Stream_Client>& client);
