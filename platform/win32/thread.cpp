#include <windows.h>

#include <atomic>
#include <new>

#include "platform.h"
#include "platform/allocation.h"
#include "win32/thread.h"

// The thread's start, written per processor in park_<processor>.cpp. It
// calls Thread_Body, then parks: it jumps, rather than calls, to the system's
// SignalObjectAndWait, which sets the parked event and starts an alertable
// wait on the process (signalled only at its end) in one step. Once the event
// is set, the thread runs no more of the module's code, and the wait returns
// straight to the system's thread start, which ends the thread as any thread
// ends.
extern "C" DWORD WINAPI Thread_Start(void* state);

namespace {

// A thread that unload has to end by force is given this long to go, so
// that its stack is gone with the module.
constexpr DWORD Termination_Wait_Ms = 250;

struct Thread_State {
  HANDLE thread;
  HANDLE parked;  // set once the thread has parked
  void (*entry)();
};

// An APC that does nothing (a zero-length sleep), and is the system's code:
// it ends the parked thread's alertable wait without running the module's.
const PAPCFUNC End_Wait = reinterpret_cast<PAPCFUNC>(reinterpret_cast<void (*)()>(&Sleep));

DWORD slot_index = TLS_OUT_OF_INDEXES;
void (*slot_exit)(void*) = nullptr;
std::atomic<bool> slot_exists{false};

}  // namespace

bool Start_Thread(Background_Thread& thread, void (*entry)()) {
  // Through the hook, as every allocation of the platform: not the C++
  // runtime's, which would bring in its exceptions (see Timed_Hold).
  void* block = Mem_Alloc(sizeof(Thread_State));
  if (block == nullptr) return false;
  auto* state = new (block) Thread_State{nullptr, nullptr, entry};
  state->parked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The system's own thread start: the C runtime's allocates per-thread data
  // up front, which a thread that unload ends by force would leave behind.
  if (state->parked != nullptr) {
    state->thread = CreateThread(nullptr, 0, Thread_Start, state, 0, nullptr);
  }
  if (state->thread == nullptr) {
    if (state->parked != nullptr) CloseHandle(state->parked);
    Mem_Free(state);
    return false;
  }
  thread.handle = state;
  return true;
}

// Runs the thread's work; returns the event that parking sets.
extern "C" HANDLE Thread_Body(void* argument) {
  auto* state = static_cast<Thread_State*>(argument);
  state->entry();
  return state->parked;
}

void Finish_Thread(Background_Thread& thread, int wait_ms) {
  auto* state = static_cast<Thread_State*>(thread.handle);
  if (state == nullptr) return;
  // The stop signal, raised before this call, sends the thread to park. A
  // parked thread's wait is ended, and the thread then waits in the system's
  // thread exit for the loader lock that unload holds: it ends once the
  // module is gone, and every library frees what it kept for it. A thread
  // that has not parked in time is ended where it is: unload is bounded.
  // (Ending a parked thread that way would skip that freeing: the socket
  // library alone would keep an event and memory for every load.)
  const bool parked =
      WaitForSingleObject(state->parked, static_cast<DWORD>(wait_ms)) == WAIT_OBJECT_0;
  if (!parked || QueueUserAPC(End_Wait, state->thread, 0) == 0) {
    TerminateThread(state->thread, 0);
    WaitForSingleObject(state->thread, Termination_Wait_Ms);
  }
  CloseHandle(state->thread);
  CloseHandle(state->parked);
  Mem_Free(state);
  thread.handle = nullptr;
}

bool Slot_Create(void (*on_exit)(void*)) {
  if (slot_exists) return true;
  slot_index = TlsAlloc();
  if (slot_index == TLS_OUT_OF_INDEXES) return false;
  slot_exit = on_exit;
  slot_exists = true;
  return true;
}

void* Slot_Get() { return slot_exists ? TlsGetValue(slot_index) : nullptr; }

bool Slot_Set(void* value) { return slot_exists && TlsSetValue(slot_index, value) != FALSE; }

void Slot_Delete() {
  if (!slot_exists) return;
  TlsFree(slot_index);
  slot_index = TLS_OUT_OF_INDEXES;
  slot_exists = false;
}

void End_Thread_Slot() {
  if (!slot_exists) return;
  void* value = TlsGetValue(slot_index);
  if (value == nullptr) return;
  TlsSetValue(slot_index, nullptr);
  slot_exit(value);
}
