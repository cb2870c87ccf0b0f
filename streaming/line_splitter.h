// Splits the server's byte stream into lines. Pure: it is fed bytes and
// hands back lines, and touches no socket, clock or lock.
#pragma once

#include <cstddef>

#include "common/server_interface.h"

// The longest line handed back; a longer one comes back cut to this size.
constexpr std::size_t Line_Limit = Receive_Limit;

// The line being assembled: what has arrived of it since the last line feed.
struct Line_Assembly {
  std::size_t length = 0;
  // Set once an over-long line has gone out cut: the rest of it, up to its
  // line feed, is dropped.
  bool dropping = false;
  char text[Line_Limit];
};

// Receives each line without its line end: length bytes, none of them NUL,
// not NUL-terminated. A line whole in one receive points into that receive.
using Line_Sink = void (*)(const char* line, std::size_t length, void* context);

// Feeds one receive. Lines end at line feeds; empty pieces are skipped and one
// trailing carriage return is removed. A piece without a line feed at the end
// is held and completed by the next feed. A line that reaches Line_Limit goes
// out as it stands and the rest of it is dropped. A line that holds a NUL is
// dropped, up to its line feed; the lines after it stand.
void Split_Lines(Line_Assembly& assembly, const char* bytes, std::size_t length, Line_Sink sink,
                 void* context);

// End of the stream: hands back the held piece, if any.
void Finish_Lines(Line_Assembly& assembly, Line_Sink sink, void* context);

// Forgets the held piece; its connection has gone.
void Drop_Held_Line(Line_Assembly& assembly);
