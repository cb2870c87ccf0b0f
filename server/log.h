// The server's log: one line per request, subscription, ignored line and
// connection event on standard output, when logging is on.
#pragma once

#include <string>

void Set_Logging(bool on);

// Queues "<UTC time> <side> <peer> <text>" for a writer thread that puts it
// on standard output at once, so a reader of the output sees each event as it
// happens, while a reader that falls behind never holds the server up: once
// a bounded buffer is full, lines are dropped and the next line written says
// how many. A failed write (the reader gone) ends the log, not the server.
// Safe to call from any thread.
void Log_Event(const char* side, const std::string& peer, const std::string& text);

// Writes what was logged before it, waiting a bounded time for a slow
// reader, and logs nothing after it.
void Stop_Logging();

// Writes "orvanta-server: warning: <text>" on standard error, even when
// logging is off, since a warning is about a server that may not serve what
// its user expects.
void Log_Warning(const std::string& text);

// text fit for one log line: bytes outside visible ASCII as \xNN, cut to a
// bound, and the value of an account field hidden (Mask_Account).
std::string Log_Safe(const std::string& text);
