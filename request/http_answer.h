// Splitting an HTTP answer into header and body. Pure: no socket inside.
#pragma once

#include <cstddef>

// The body of an answer of length bytes: the text after the first "\r\n\r\n",
// the answer being text that ends at its first NUL byte. Returns the body's
// offset and sets body_length, or returns -1 when the answer has no blank
// line or nothing follows it. The status is never examined.
long Answer_Body(const char* answer, std::size_t length, std::size_t* body_length);
