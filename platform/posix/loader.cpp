/*
 * Loads modules and finds their symbols through the dlopen family of calls.
 */
#include <dlfcn.h>

#include "loader.h"

// RTLD_NOW makes an unresolved function fail here rather than at its first call.
void* Open_Module(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* Module_Symbol(void* module, const char* name) { return dlsym(module, name); }

void Close_Module(void* module) {
  if (module != nullptr) dlclose(module);
}

bool Module_Is_Loaded(const char* path) {
  // RTLD_NOLOAD maps nothing new, but a hit still adds a reference, which the dlclose below gives
  // back.
  void* module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) return false;
  dlclose(module);
  return true;
}
