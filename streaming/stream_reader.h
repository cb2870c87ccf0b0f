// The background thread that receives the server's lines and files them.
#pragma once

#include <cstddef>

// Thread entry; returns once the stop signal is raised.
void Stream_Reader();

// What one receive brought.
enum class Receive_Outcome {
  Full,     // lines that filled the buffer: more is waiting
  Partial,  // lines that did not fill it
  Ended,    // the end of the stream, or a failed receive
  Stopped,  // nothing: the stop signal was raised
  Nothing,  // nothing yet: go on at once
};

// Test seams: tests call these directly, one step of the reader at a time.
// Receives once on the reader's connection and files every line completed;
// *taken, when given, counts the bytes received.
Receive_Outcome Receive_Lines(std::size_t* taken = nullptr);
// Files a line under its first Key_Length characters, replacing the older
// line of that key, with the next lines of its receive (Receive_Lines ends
// the batch); a line that cannot be filed for want of memory is dropped.
void File_Line(const char* line, std::size_t length, void* context);
// Frees what the reader keeps ahead of need, the table's final buckets and
// the blocks of the lines it replaced last; the reader calls it as it ends.
void Release_Spares();
