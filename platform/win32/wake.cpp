// Winsock's headers before windows.h, which would bring in the old ones.
#include <winsock2.h>

#include <windows.h>

#include "platform/shared.h"

namespace {

// Set, and left set, once the stop signal is raised; null when it could not
// be made (waits then look at the flag in slices).
HANDLE wake_event = nullptr;

// Made when the module is loaded, before any export can run.
__attribute__((constructor)) void Open_Wake() {
  wake_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// Waits for room to send on target's socket, or for its connect to end, or
// for bytes to receive when the target watches those too.
Step_Result Wait_For_Room(const Wait_Target& target, int ms) {
  const SOCKET socket = static_cast<SOCKET>(target.socket);
  fd_set readable;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  // The connection's end and its reset show as readable.
  if (target.receiving) FD_SET(socket, &readable);
  // A connect that failed shows in the exception set.
  if (target.connecting) FD_SET(socket, &failed);
  timeval wait{ms / 1000, static_cast<long>(ms % 1000) * 1000};
  const int ready = select(0, &readable, &writable, &failed, ms < 0 ? nullptr : &wait);
  if (ready == SOCKET_ERROR) return Step_Failed;
  if (ready == 0) return Step_Idle;
  return FD_ISSET(socket, &failed) ? Step_Failed : Step_Ready;
}

}  // namespace

void Close_Wake() {
  if (wake_event != nullptr) CloseHandle(wake_event);
  wake_event = nullptr;
}

void Set_Wake() {
  if (wake_event != nullptr) SetEvent(wake_event);
}

bool Wake_Exists() { return wake_event != nullptr; }

// A wait for room to send uses select rather than an event selected on the
// socket, which would take the socket's one event selection from the reader
// receiving on it.
bool Step_Watches_Wake(const Wait_Target& target) { return target.socket == No_Socket; }

Step_Result Wait_Step(const Wait_Target& target, int ms) {
  if (target.socket != No_Socket) return Wait_For_Room(target, ms);
  HANDLE waits[2];
  DWORD count = 0;
  if (target.event != nullptr) waits[count++] = target.event;
  if (wake_event != nullptr) waits[count++] = wake_event;
  const DWORD wait = ms < 0 ? INFINITE : static_cast<DWORD>(ms);
  if (count == 0) {
    Sleep(wait);
    return Step_Idle;
  }
  const DWORD woken = WaitForMultipleObjects(count, waits, FALSE, wait);
  if (woken == WAIT_FAILED) return Step_Failed;
  return target.event != nullptr && woken == WAIT_OBJECT_0 ? Step_Ready : Step_Idle;
}
