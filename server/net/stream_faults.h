// The stream side's faults on demand (--stream-fault, or the console's).
#pragma once

#include <memory>

#include "server/net/server.h"

struct Stream_Client;

// Starts the fault given now on a client: at connect, and again when the
// console changes it, which ends a stall's quiet time at once.
void Start_Stream_Fault(Server& server, const std::shared_ptr<Stream_Client>& client);

// On stream_io's thread: starts the fault given now on every open client.
void Restart_Stream_Faults(Server& server);
