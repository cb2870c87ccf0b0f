// The settings a module is built with: the data server it reaches, and the
// limits and pauses the tests shorten. build_settings.cpp defines them; it is
// the one file each module variant compiles with its own values, so the rest
// of the library is compiled once for every variant.
#pragma once

#include <cstdint>

// ---- Every build -----------------------------------------------------------

// The release's version, and the platform the files are built for, as
// "<system>-<processor>" (linux-x86_64, windows-x86, windows-x86_64).
extern const char* const Build_Version;
extern const char* const Build_Platform;

// ---- Request build -------------------------------------------------------

// The data server's host name, sent in the Host header and looked up.
extern const char* const Server_Host;
extern const std::uint16_t Http_Port;
// How long an exchange may wait for its next step (a connect, a send, each
// kilobyte of the answer), and how long the whole exchange may last.
extern const int Stall_Limit_Ms;
extern const int Exchange_Limit_Ms;
// The worker's pause between passes over the queue.
extern const int Worker_Pause_Ms;

// ---- Streaming build -----------------------------------------------------

// The data server's IPv4 address, dotted.
extern const char* const Server_Address;
extern const std::uint16_t Stream_Port;
// Seconds a streamed line waits for its pickup.
extern const std::int64_t Line_Lifetime;
// The reader's pause after a receive that did not fill its buffer.
extern const int Receive_Pause_Ms;
