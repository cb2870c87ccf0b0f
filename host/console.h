// What the script host asks of the console it runs in. The rest of the host
// is portable C++; each system implements these in a file of its own.
#pragma once

enum class Console_Stream { Output, Error };

// Whether the stream is a terminal, where the host shows live progress.
bool Is_Terminal(Console_Stream stream);

// Makes the terminal obey the cursor-movement sequences of the live table;
// false when it cannot.
bool Prepare_Terminal();
