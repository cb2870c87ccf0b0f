#include "platform.h"
#include "posix/wake.h"

namespace {

// Runs when the module is unloaded with dlclose and when the process ends.
__attribute__((destructor)) void On_Unload() {
  Module_Unload();
  Close_Wake();
}

}  // namespace
