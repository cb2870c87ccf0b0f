#include <windows.h>

#include <string>

#include "loader.h"

namespace {

// File names come as UTF-8 and go to the system as UTF-16, as the terminal
// passes them.
std::wstring Wide_Path(const char* path) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path, -1, &wide[0], size);
  wide.resize(static_cast<std::size_t>(size) - 1);
  return wide;
}

}  // namespace

void* Open_Module(const char* path) { return LoadLibraryW(Wide_Path(path).c_str()); }

void* Module_Symbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void Close_Module(void* module) {
  if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

bool Module_Is_Loaded(const char* path) {
  return GetModuleHandleW(Wide_Path(path).c_str()) != nullptr;
}
