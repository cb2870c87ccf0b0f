#include <windows.h>

#include "platform.h"
#include "win32/thread.h"
#include "win32/wake.h"

// The module's entry handler. It is not exported: the module exports its three
// functions only.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_DETACH:
      // A non-null reserved argument means the process is ending: the system
      // has already ended every other thread, perhaps inside one of our locks
      // or the heap's, so waiting for either could hang the exit, and the
      // process's memory, handles and sockets go with it. Only an unload by
      // FreeLibrary releases what the module holds.
      if (reserved == nullptr) {
        Module_Unload();
        Close_Wake();
      }
      break;
    case DLL_THREAD_DETACH:
      End_Thread_Slot();
      break;
    default:
      break;
  }
  return TRUE;
}
