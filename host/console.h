// What the script host asks of the console it runs in. The rest of the host
// is portable C++; each system implements these in a file of its own.
#pragma once

#include <string>
#include <vector>

enum class Console_Stream { Output, Error };

// Whether the stream is a terminal, where the host shows live progress.
bool Is_Terminal(Console_Stream stream);

// Makes the terminals among standard output and standard error obey the
// escape sequences of the progress line and the live table; false when they
// cannot, and the host then shows neither.
bool Prepare_Terminal();

// The width of the console standard output is shown in, in characters; 0
// when it is not a console or will not say.
int Console_Width();

// Makes standard output pass bytes as they are, so that an answer written to
// it, or to a file it is redirected to, keeps its line ends.
void Use_Binary_Output();

// Makes a write to a standard output nobody reads any more fail, instead of
// ending the program, so the host can finish its work and choose its exit
// status.
void Ignore_Closed_Output();

// The program's arguments in UTF-8, the program's name first. POSIX passes
// them as bytes already; Windows' are read in UTF-16, as typed, not in the
// system's code page.
std::vector<std::string> Program_Arguments(int argc, char** argv);
