// Splitting an HTTP answer into header and body. Pure: no socket inside.
#pragma once

#include <cstddef>

// Finds the body of an answer of length bytes: the text after the first
// "\r\n\r\n", the answer being text that ends at its first NUL byte. Sets the
// body's offset and length and returns true, or returns false when the answer
// has no blank line or nothing follows it. The status is never examined.
bool Answer_Body(const char* answer, std::size_t length, std::size_t* body_offset,
                 std::size_t* body_length);
