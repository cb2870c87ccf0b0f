// What the host's commands write on the console besides their output: a
// report line on standard error, and the elapsed time while they wait.
#pragma once

#include <chrono>
#include <string>

#include "host/console.h"

using Host_Clock = std::chrono::steady_clock;

// Readies standard output and standard error before anything is written.
void Prepare_Console();

// Writes "orvanta-host: <message>" as one line on standard error.
void Report(const std::string& message);

// Whether stream is a terminal that shows the host's live displays.
bool Live_Display(Console_Stream stream);

// Shows the elapsed time on one line of standard error, when that is a
// terminal; Clear_Progress removes that line.
void Show_Progress(const std::string& what, Host_Clock::time_point start);
void Clear_Progress();
