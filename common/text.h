// Text conversion at the exported interface, the same on every platform:
// UTF-16 code units up to U+00FF map to the byte of the same value.
#pragma once

#include <cstddef>

// Converts at most the first limit code units of text (up to its NUL) into
// out, which has room for limit + 1 bytes. A code unit above U+00FF among them
// makes the whole text empty. Returns the narrow length.
std::size_t Narrow_Text(const char16_t* text, std::size_t limit, char* out);

// Converts length bytes into out, which has room for length + 1 code units;
// each byte becomes the code unit of the same value. The result is
// NUL-terminated.
void Widen_Text(const char* text, std::size_t length, char16_t* out);
