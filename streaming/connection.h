// The one connection to the data server, shared by the reader and the
// subscribing scripts.
#pragma once

#include <cstddef>

#include "platform.h"

// Replaces the connection with a new one and sends it every subscription
// line sent before; Current_Socket tells whether it worked.
void Connect_Server();

// Makes the first connect attempt, unless one was made already. Gives up
// when the deadline passes, also while waiting for another attempt or a send.
void First_Connect(Deadline deadline);

// The socket to receive on, or No_Socket when the last attempt failed.
Socket_Handle Current_Socket();

// Sends a subscription line of length bytes on the current connection by the
// deadline and keeps it for later connections; false when it did not all go
// out. A line cut short ends the connection.
bool Send_Line(const char* bytes, std::size_t length, Deadline deadline);

// Closes the connection and the socket service; for unload, once the reader has finished.
void Close_Connection();
