// The portable interface between the library and the operating system.
// What both systems share is written once in the .cpp files beside this
// header (the deadlines, the waits, the connect and the send, the lookup's
// course, the allocation hook); posix/ and win32/ hold only what differs,
// below the primitives of shared.h. Nothing outside platform/ includes a
// system header or tests for an operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// What differs between the systems in this interface's types: how exports
// are marked (ORVANTA_EXPORT; orvanta.h declares them) and the locks (Lock,
// Lock_Hold, Timed_Lock, Timed_Hold). Each implementation's folder has its
// own system.h, and the build puts that folder on the include path. Every
// lock is constant-initialised, so it exists from the moment the module is
// loaded.
#include "system.h"

// No lock or hold can be copied or moved, on either system: a copy that
// compiled on one system only would be found only there.
template <typename T>
constexpr bool Stays_In_Place =
    !std::is_copy_constructible_v<T> && !std::is_move_constructible_v<T> &&
    !std::is_copy_assignable_v<T> && !std::is_move_assignable_v<T>;
static_assert(Stays_In_Place<Lock> && Stays_In_Place<Lock_Hold> && Stays_In_Place<Timed_Lock> &&
                  Stays_In_Place<Timed_Hold>,
              "locks and holds stay where they were made");

// ---- Time ----------------------------------------------------------------

// Whole seconds since the Unix epoch (UTC).
std::int64_t Epoch_Seconds();

// Milliseconds on a monotonic clock, for deadlines.
std::int64_t Monotonic_Ms();

// A moment on the monotonic clock by which a wait must end, or No_Deadline.
// The arithmetic on deadlines is this section's (deadline.cpp), written once.
using Deadline = std::int64_t;
constexpr Deadline No_Deadline = -1;

// The deadline ms milliseconds from now; No_Deadline for a negative ms.
Deadline Deadline_In(int ms);

// The sooner of two deadlines.
Deadline Earlier_Deadline(Deadline a, Deadline b);

// Whether the deadline has passed; never for No_Deadline.
bool Deadline_Passed(Deadline deadline);

// A deadline that has always passed: a call given it does what it can
// without waiting.
constexpr Deadline Already_Passed = 0;

// A length of wait that has no limit of its own.
constexpr int No_Limit = -1;

// How long a wait may last: the milliseconds left before the deadline, at
// most limit; 0 once the deadline has passed. For No_Deadline, limit itself
// (No_Limit: as long as it takes).
int Ms_Left(Deadline deadline, int limit = No_Limit);

// Takes hold's lock unless the deadline passes first; true when taken.
bool Take_By(Timed_Hold& hold, Deadline deadline);

// ---- Stopping ------------------------------------------------------------
// One stop signal per module. Once raised, every pause and every socket wait
// of the module returns at once, so background threads reach their exit
// promptly at unload.

void Raise_Stop();
bool Stop_Raised();

// Sleeps for ms milliseconds; returns false at once when the stop signal is
// (or becomes) raised.
bool Pause_Ms(int ms);

// ---- Background thread ---------------------------------------------------

struct Background_Thread {
  void* handle = nullptr;
};

// Starts entry on a new thread. Returns false, leaving nothing behind, when
// no thread could be made (its record comes from Mem_Alloc).
bool Start_Thread(Background_Thread& thread, void (*entry)());

// Waits at most wait_ms for entry to return, then makes sure the thread runs
// no more code of the module. Call after Raise_Stop.
void Finish_Thread(Background_Thread& thread, int wait_ms);

// ---- Per-thread slot -----------------------------------------------------
// One pointer per calling thread; on_exit runs with the pointer when a thread
// that set one ends while the slot exists.

bool Slot_Create(void (*on_exit)(void*));
void* Slot_Get();
bool Slot_Set(void* value);
// Removes the slot; on_exit is not called for the pointers still set.
void Slot_Delete();

// ---- TCP over IPv4 -------------------------------------------------------
// Sockets are non-blocking underneath; every call below waits in a poll that
// the stop signal interrupts, and gives up at its deadline. Once the stop
// signal is raised, sends and receives return Io_Stopped at once, even when
// the socket is ready.

using Socket_Handle = std::intptr_t;
constexpr Socket_Handle No_Socket = -1;

enum Io_Status {
  Io_Done = 0,
  Io_Error,    // the call failed or the peer reset the connection
  Io_Stalled,  // the deadline passed
  Io_Stopped,  // the stop signal was raised
};

// The socket service of the system; every successful start is balanced by
// one Net_Stop.
bool Net_Start();
void Net_Stop();

// Resolves host into an IPv4 address in network byte order. A dotted address
// needs no lookup. A name lookup cannot itself be interrupted, so it runs
// where unload need not wait for it: this call gives up on it when the stop
// signal is raised or the deadline passes, and returns false. It also
// returns false when the lookup's block cannot be had from Mem_Alloc.
bool Resolve_Ipv4(const char* host, std::uint32_t* address, Deadline deadline);

Socket_Handle Tcp_Open();
Io_Status Tcp_Connect(Socket_Handle socket, std::uint32_t address, std::uint16_t port,
                      Deadline deadline);
// Sends all length bytes; *sent counts those that went out, also on failure.
Io_Status Tcp_Send(Socket_Handle socket, const char* bytes, std::size_t length, Deadline deadline,
                   std::size_t* sent);
// Receives at most capacity bytes; *received counts them, 0 at the end of the
// stream. Given Already_Passed, it takes what is waiting and returns
// Io_Stalled at once when nothing is; a send given it sends what the
// connection takes at once.
Io_Status Tcp_Receive(Socket_Handle socket, char* buffer, std::size_t capacity, Deadline deadline,
                      std::size_t* received);
// Waits until socket has bytes to receive (or its end, or a failure to
// report) or room to send: Io_Done then, whichever it was.
Io_Status Tcp_Wait_Either(Socket_Handle socket, Deadline deadline);
// Ends the connection in both directions without releasing the handle: a
// receive waiting on it returns, and data not yet sent is discarded when the
// handle is closed.
void Tcp_Abort(Socket_Handle socket);
void Tcp_Close(Socket_Handle socket);

// ---- Build settings ------------------------------------------------------
// Defined by the module's settings file, which each module variant compiles
// with its own values.

// Test seam: a lookup counts as finished only once this long has passed, as
// if the name service were this slow. 0 in the modules users load.
extern const int Lookup_Delay_Ms;

// ---- Module lifetime -----------------------------------------------------
// Each module defines Module_Unload; the platform calls it once when the module
// is unloaded. Whether it runs when the process ends is the platform's choice:
// on Windows every other thread has been ended by then, perhaps inside a lock.

void Module_Unload();
