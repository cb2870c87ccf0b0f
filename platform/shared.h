// What the shared room (the .cpp files beside platform.h) and each system's
// folder say to each other: the bounds of the waits, defined once; the
// primitives that posix/ and win32/ each write, which hold all that differs;
// and what the shared room writes once for both. Only platform/ includes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform.h"
// The system's Wait_Target (platform/<system>/wake.h, on the include path).
#include "wake.h"

// ---- Bounds of the waits -------------------------------------------------

// A wait step that watches its object but cannot watch the stop signal with
// it (a name lookup of the C library, a select for room to send) lasts at
// most this long, so that a raised stop and a deadline are seen soon.
constexpr int Poll_Slice_Ms = 10;

// When the stop signal's wake could not be made at load, a wait step lasts
// at most this long, and the flag is looked at between steps.
constexpr int Fallback_Slice_Ms = 50;

// ---- The wait step: each system ------------------------------------------
// A Wait_Target made by default watches nothing but the stop signal: a step
// on it is a pause.

enum Step_Result {
  Step_Ready,   // what the step watched is ready
  Step_Idle,    // the time passed, or something else ended the step (the
                // stop signal, an interruption)
  Step_Failed,  // the wait failed, or the watched connect did
};

// Sets the stop signal's wake, so that every step watching it ends; Raise_Stop
// calls it once the flag is raised.
void Set_Wake();

// Whether the wake was made at load.
bool Wake_Exists();

// Whether a step on target ends when the wake is set.
bool Step_Watches_Wake(const Wait_Target& target);

// Blocks at most ms milliseconds (No_Limit: without limit) until target is
// ready or, when the step watches it, the wake is set.
Step_Result Wait_Step(const Wait_Target& target, int ms);

// ---- Waits: wait.cpp -----------------------------------------------------

// Waits until target is ready (Io_Done), the stop signal is raised
// (Io_Stopped, even when target became ready too), the deadline passes
// (Io_Stalled) or a step fails (Io_Error).
Io_Status Wait_For(const Wait_Target& target, Deadline deadline);

// Pauses until the deadline; false at once when the stop signal is (or
// becomes) raised.
bool Pause_Until(Deadline deadline);

// ---- TCP: each system; the connect and the send are tcp.cpp's ------------

enum Progress {
  Progress_Done,     // the call went through (a send: perhaps for no byte, when interrupted)
  Progress_Blocked,  // it waits for the socket: a connect on its way, no room to send
  Progress_Failed,
};

// Starts connecting socket to address (network byte order) and port.
Progress Start_Connect(Socket_Handle socket, std::uint32_t address, std::uint16_t port);

// Whether the connect that a wait on Room_To_Send(socket, true) saw end
// failed.
bool Connect_Failed(Socket_Handle socket);

// Sends what of the length bytes the socket takes at once; *sent counts them.
Progress Send_Some(Socket_Handle socket, const char* bytes, std::size_t length, std::size_t* sent);

// What a wait for room to send on socket watches; connecting: for its
// connect to end, which a failed connect also does.
Wait_Target Room_To_Send(Socket_Handle socket, bool connecting);

// ---- Name lookup: each system; its course is address.cpp's ---------------
// A lookup handed to the system, which runs it on a thread of its own. Its
// block is the system's until the lookup has ended: one given up while still
// running that cannot be cancelled is left to the system (a few hundred bytes,
// and a handle on Windows, only when unload or a deadline finds a lookup in
// progress), so that the system never writes into freed memory.

struct Lookup;

// Starts looking host up, in a block from Mem_Alloc; null, with nothing left
// behind, when it could not be started.
Lookup* Start_Lookup(const char* host);

// Whether the lookup has ended.
bool Lookup_Finished(Lookup& lookup);

// What a wait for the lookup's end watches.
Wait_Target Lookup_Target(Lookup& lookup);

// Cancels an unfinished lookup; true when the system is done with it.
bool Cancel_Lookup(Lookup& lookup);

// The first IPv4 address an ended lookup found, in network byte order;
// false when it found none.
bool Lookup_Answer(Lookup& lookup, std::uint32_t* address);

// Frees a lookup that the system is done with.
void Free_Lookup(Lookup* lookup);
