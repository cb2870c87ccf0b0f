// The one connection to the data server, shared by the reader and the
// subscribing scripts, and the subscription lines every new connection is
// given.
#pragma once

#include <cstddef>

#include "platform.h"

// The reader's connects. Neither holds the connection lock while it waits
// for the server, so a script's subscription never waits for a connect.
// Connect_First takes the connection a script's first attempt made, if one
// was made, and connects otherwise; Connect_Server replaces the connection
// with a new one. Reader_Socket tells whether it worked.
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

// The socket the reader receives on, or No_Socket when its last attempt
// failed. The reader's own: only the reader replaces or closes it while it
// runs, so it needs no lock, and no script's send can hold the reader back.
Socket_Handle Reader_Socket();

// Whether the reader is still giving the current connection its kept lines.
// Until it is done, a script's line is kept for it rather than sent.
bool Giving_Kept_Lines();

// For the reader: sends what the connection takes at once of the kept lines
// still due, without waiting, and counts the bytes that went out in *sent.
// Io_Done once every line went out (scripts then send their own), Io_Stalled
// while some wait for room, Io_Error when the connection failed.
Io_Status Give_Kept_Lines(std::size_t* sent);

// Ends the reader's connection in both directions: its receive and any send
// on it return. The reader makes a new one.
void End_Reader_Connection();

// Keeps a subscription line of length bytes for every later connection and
// sends it now when connected, by the deadline; true when it went out. While
// the connection is down and a reader exists, or while the reader is giving
// the connection its kept lines, it returns at once; before the reader it
// makes the first connect attempt itself. A line cut short ends the
// connection.
bool Subscribe_Line(const char* bytes, std::size_t length, Deadline deadline);

// Closes the connection and the socket service and forgets the kept lines;
// for unload, once the reader has finished.
void Close_Connection();
