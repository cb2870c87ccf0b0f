// The reading of a peer's lines from the bytes it sends, fed as they arrive
// in whatever pieces the connection gives: no socket inside, so every split
// of the input can be tried without one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// What the reader hands on.
enum class Line_Piece {
  Whole,     // a line, without its line feed and a carriage return before it
  Over_Long  // the first limit + 1 bytes of a line that runs on past limit
};

// What becomes of the rest of a line once its first piece was over long.
enum class Over_Long_Rest {
  Dropped,  // up to its line feed, so none of it is taken for a line
  Read_On   // read as the start of a new line, so every byte is handed on
};

struct Line_Reader {
  Line_Reader(std::size_t line_limit, Over_Long_Rest over_long_rest)
      : limit(line_limit), rest(over_long_rest) {}
  std::size_t limit;  // the most bytes of a line held before its line feed
  Over_Long_Rest rest;
  std::string held;  // the start of a line whose line feed has not come
  bool dropping = false;
  // Whether the last whole line handed on had a carriage return before its
  // line feed, so a relay can pass the line on as it came.
  bool carriage_return = false;
};

// Feeds size bytes to reader and calls take with each piece they complete, in
// order. take returns false to stop: the bytes after that piece are not read.
void Feed_Lines(Line_Reader& reader, const char* bytes, std::size_t size,
                const std::function<bool(Line_Piece, const std::string&)>& take);
