#include <windows.h>

#include <atomic>
#include <new>

#include "platform.h"
#include "win32/wake.h"

namespace {

// After a terminated thread is told to end, unload waits at most this long
// for the system to finish it, so that its stack is gone with the module.
constexpr DWORD Termination_Wait_Ms = 250;

struct Thread_State {
  HANDLE thread = nullptr;
  HANDLE parked = nullptr;  // set once entry has returned
  void (*entry)() = nullptr;
};

DWORD WINAPI Run_Thread(void* argument) {
  auto* state = static_cast<Thread_State*>(argument);
  state->entry();
  // A returning thread ends through the system's thread exit, which waits for
  // the loader lock that unload holds: unload could then never see it go.
  // So it parks here instead, holding no lock of ours, of the heap or of the
  // runtime, until unload ends it.
  SetEvent(state->parked);
  for (;;) Sleep(INFINITE);
}

DWORD slot_index = TLS_OUT_OF_INDEXES;
void (*slot_exit)(void*) = nullptr;
std::atomic<bool> slot_exists{false};

}  // namespace

bool Start_Thread(Background_Thread& thread, void (*entry)()) {
  auto* state = new (std::nothrow) Thread_State;
  if (state == nullptr) return false;
  state->entry = entry;
  state->parked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The system's own thread start: the runtime's would allocate per-thread
  // data that only a thread's normal exit frees, and this thread is ended.
  if (state->parked != nullptr) {
    state->thread = CreateThread(nullptr, 0, Run_Thread, state, 0, nullptr);
  }
  if (state->thread == nullptr) {
    if (state->parked != nullptr) CloseHandle(state->parked);
    delete state;
    return false;
  }
  thread.handle = state;
  return true;
}

void Finish_Thread(Background_Thread& thread, int wait_ms) {
  auto* state = static_cast<Thread_State*>(thread.handle);
  if (state == nullptr) return;
  // The thread parks as soon as the stop signal has woken it. One that has not
  // parked by now is ended where it is: unload is bounded, and the module is
  // about to go.
  WaitForSingleObject(state->parked, static_cast<DWORD>(wait_ms));
  TerminateThread(state->thread, 0);
  WaitForSingleObject(state->thread, Termination_Wait_Ms);
  CloseHandle(state->thread);
  CloseHandle(state->parked);
  delete state;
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
