// Reading an HTTP answer: where its header ends, how long its body is, and
// the body itself. Pure: fed the bytes received so far, no socket inside.
#pragma once

#include <cstddef>

// The most bytes of one answer, header included. A longer answer fails the
// exchange, so no server can grow the host's memory without bound.
constexpr std::size_t Answer_Limit = std::size_t{64} * 1024 * 1024;

// How an answer's body ends, as its header tells.
enum class Answer_Framing {
  Header,       // the header's blank line has not arrived yet
  To_Close,     // no usable Content-Length: the body runs to the server's close
  Framed,       // the body is Content-Length bytes
  Over_Limit,   // Content-Length takes the answer past Answer_Limit
  Conflicting,  // the header's Content-Length fields disagree
};

// What the header has told so far. Starts as Header and is fed the answer as
// it grows.
struct Answer_Frame {
  Answer_Framing framing = Answer_Framing::Header;
  std::size_t scanned = 0;      // where the search for the blank line goes on
  std::size_t body_offset = 0;  // once the blank line has arrived
  std::size_t body_length = 0;  // Framed: the body's length
};

// Feeds the answer's first length bytes, of which those fed before are
// unchanged. Once the blank line that ends the header is among them, the
// framing is read from the header's Content-Length fields (name in any case,
// the value a plain decimal number between optional blanks). A header whose
// text a NUL ends before its blank line has no body to frame: To_Close.
void Feed_Answer_Frame(const char* answer, std::size_t length, Answer_Frame* frame);

// Whether a framed answer's body has all arrived in its first length bytes;
// the answer then ends at body_offset + body_length.
bool Answer_Whole(const Answer_Frame& frame, std::size_t length);

// Finds the body of an answer of length bytes: the text after the first
// "\r\n\r\n", the answer being text that ends at its first NUL byte. Sets the
// body's offset and length and returns true, or returns false when the answer
// has no blank line or nothing follows it. The status is never examined.
bool Answer_Body(const char* answer, std::size_t length, std::size_t* body_offset,
                 std::size_t* body_length);
