// What the server asks of the process it runs in: its arguments, its signals,
// how the user asks it to stop, and its standard output. process_posix.cpp
// and process_win32.cpp implement it; the build picks one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The command line's arguments as UTF-8 texts, the program's name first.
// Windows hands main() the arguments in the system's code page, which cannot
// hold every character of a folder's name: there they are read again whole.
std::vector<std::string> Program_Arguments(int argc, char** argv);

// Makes a write to an output nobody reads, or past a file size limit, fail
// instead of ending the server.
void Ignore_Write_Signals();

// Calls stop, once, from a thread of its own (never inside a signal handler),
// when the user or the system asks the server to end: SIGINT or SIGTERM on
// POSIX; Ctrl-C, Ctrl-Break, closing the console, logging off or shutting
// down on Windows. For the last three the process is held until main returns.
void Watch_Stop_Requests(std::function<void()> stop);

// Once it returns, stop is not called any more.
void End_Stop_Requests();

// The process's number, as the system's own tools (kill, taskkill) take it.
long Process_Id();

// Whether a listener sets SO_REUSEADDR. On POSIX it lets a restarted server
// listen while its old connections wait out TIME_WAIT; on Windows it would let
// a second server share a port the first one serves, so a taken port would go
// unnoticed.
bool Reuse_Listening_Address();

// Writes some of data to standard output, waiting at most wait_ms for room
// where the system can wait (a log must not hold its server up for ever):
// the bytes written, 0 when there was no room yet, -1 when the output failed.
std::ptrdiff_t Write_Output(const char* data, std::size_t size, int wait_ms);
