// Loading a module by file name, the way the terminal does: for host
// programs (the script host and the tests), never for the modules
// themselves. posix/loader.cpp and win32/loader.cpp implement it.
#pragma once

// Loads a module by file name; null when it cannot be loaded.
void* Open_Module(const char* path);
void* Module_Symbol(void* module, const char* name);
void Close_Module(void* module);
// Whether a module of this file name is mapped in the process.
bool Module_Is_Loaded(const char* path);
