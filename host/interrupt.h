// Ctrl-C while a command polls a module.
#pragma once

// From here on Ctrl-C does not end the program at once but sets the flag that
// Interrupted reads, so the command can clear its status line and unload the
// module first.
void Catch_Interrupt();
bool Interrupted();
