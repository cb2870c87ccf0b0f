// The server's log: one line per request, subscription, ignored line and
// connection event on standard output, when logging is on.
#pragma once

#include <string>

void Set_Logging(bool on);

// Writes "<UTC time> <side> <peer> <text>" and flushes, so a reader of the
// output sees each event at once.
void Log_Event(const char* side, const std::string& peer, const std::string& text);

// Writes "orvanta-server: warning: <text>" on standard error, even when
// logging is off, since a warning is about a server that may not serve what
// its user expects.
void Log_Warning(const std::string& text);

// text fit for one log line: bytes outside visible ASCII as \xNN, cut to a
// bound, and the value of an account field hidden (Mask_Account).
std::string Log_Safe(const std::string& text);
