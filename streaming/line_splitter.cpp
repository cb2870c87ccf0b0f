#include "streaming/line_splitter.h"

#include <cstring>

namespace {

constexpr char Line_Feed = '\n';
constexpr char Carriage_Return = '\r';

// Hands back a line of length bytes, one trailing carriage return removed.
void Emit(const char* line, std::size_t length, Line_Sink sink, void* context) {
  if (length == 0) return;
  // A line of a lone carriage return is still a line: the empty one.
  if (line[length - 1] == Carriage_Return) --length;
  sink(line, length, context);
}

// Hands back the assembled line, if any, and starts the next one.
void Emit_Line(Line_Assembly& assembly, Line_Sink sink, void* context) {
  const std::size_t length = assembly.length;
  assembly.length = 0;
  Emit(assembly.text, length, sink, context);
}

// Ends the line being assembled: hands it back, and stops dropping.
void End_Line(Line_Assembly& assembly, Line_Sink sink, void* context) {
  Emit_Line(assembly, sink, context);
  assembly.dropping = false;
}

// Adds bytes that hold no line feed to the line being assembled. A line that
// fills the buffer goes out as it stands; the rest of it would otherwise be
// filed under whatever its first bytes are, so it is dropped.
void Append(Line_Assembly& assembly, const char* bytes, std::size_t length, Line_Sink sink,
            void* context) {
  if (assembly.dropping) return;
  const std::size_t room = Line_Limit - assembly.length;
  const std::size_t taken = length < room ? length : room;
  std::memcpy(assembly.text + assembly.length, bytes, taken);
  assembly.length += taken;
  if (assembly.length == Line_Limit) {
    Emit_Line(assembly, sink, context);
    assembly.dropping = true;
  }
}

}  // namespace

void Split_Lines(Line_Assembly& assembly, const char* bytes, std::size_t length, Line_Sink sink,
                 void* context) {
  const char* const end = bytes + length;
  const char* nul = static_cast<const char*>(std::memchr(bytes, '\0', length));
  while (bytes < end) {
    const auto* feed = static_cast<const char*>(
        std::memchr(bytes, Line_Feed, static_cast<std::size_t>(end - bytes)));
    const char* piece_end = feed != nullptr ? feed : end;
    const auto piece_length = static_cast<std::size_t>(piece_end - bytes);
    if (nul != nullptr && nul < piece_end) {
      // A line that holds a NUL is dropped whole, its start held from an
      // earlier receive and its rest up to the line feed included. One that
      // reached the limit before its NUL has gone out cut, as any over-long
      // line does, whichever receive brought the NUL.
      const auto before_nul = static_cast<std::size_t>(nul - bytes);
      if (assembly.length + before_nul >= Line_Limit) {
        Append(assembly, bytes, before_nul, sink, context);
      }
      assembly.length = 0;
      assembly.dropping = feed == nullptr;
      nul = static_cast<const char*>(
          std::memchr(piece_end, '\0', static_cast<std::size_t>(end - piece_end)));
    } else if (feed != nullptr && assembly.length == 0 && !assembly.dropping &&
               piece_length <= Line_Limit) {
      // A whole line in the receive goes out from where it stands, uncopied.
      Emit(bytes, piece_length, sink, context);
    } else {
      Append(assembly, bytes, piece_length, sink, context);
      if (feed == nullptr) break;
      End_Line(assembly, sink, context);
    }
    if (feed == nullptr) break;
    bytes = feed + 1;
  }
}

void Finish_Lines(Line_Assembly& assembly, Line_Sink sink, void* context) {
  End_Line(assembly, sink, context);
}

void Drop_Held_Line(Line_Assembly& assembly) {
  assembly.length = 0;
  assembly.dropping = false;
}
