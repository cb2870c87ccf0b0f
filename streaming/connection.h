// The one connection to the data server, shared by the reader and the
// subscribing scripts, and the subscription lines every new connection is
// given.
#pragma once

#include <cstddef>

#include "platform.h"

// The reader's connects. Neither holds the connection lock while it waits
// for the server, so a script's subscription never waits for a connect: the
// new connection is installed, and given every kept line, under the lock.
// Connect_First connects unless a script's first attempt was made already;
// Connect_Server replaces the connection with a new one. Current_Socket
// tells whether it worked.
void Connect_First();
void Connect_Server();

// From Online_Init once the reader exists: from then on a subscription made
// while the connection is down is kept for the reader's next connect.
void Mark_Reader_Started();

// A script's first connect attempt, before any reader exists, unless one was
// made already; true when it connected and gave the connection every kept
// line. Gives up when the deadline passes, also while waiting for another
// attempt or a send.
bool First_Connect(Deadline deadline);

// The socket to receive on, or No_Socket when the last attempt failed.
Socket_Handle Current_Socket();

// Keeps a subscription line of length bytes for every later connection and
// sends it now when connected, by the deadline; true when it went out. While
// the connection is down and a reader exists, it returns at once; before the
// reader it makes the first connect attempt itself. A line cut short ends the
// connection.
bool Subscribe_Line(const char* bytes, std::size_t length, Deadline deadline);

// Closes the connection and the socket service and forgets the kept lines;
// for unload, once the reader has finished.
void Close_Connection();
