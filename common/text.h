// Text conversion at the exported interface, the same on every platform:
// UTF-16 code units up to U+00FF map to the byte of the same value.
#pragma once

#include <cstddef>

// The most code units taken from each text argument of the exports before
// conversion; both builds take the same.
constexpr std::size_t Key_Limit = 9;
constexpr std::size_t Symbol_Limit = 12;
constexpr std::size_t Time_Limit = 19;  // usertime, lastopen, lastloaded, customstart, customend
constexpr std::size_t Instrument_Limit = 12;
constexpr std::size_t Mtgmt_Limit = 5;
constexpr std::size_t Ver_Limit = 5;
constexpr std::size_t Company_Limit = 128;
// The pickup's key; keys count to eight characters, so the rest is never compared.
constexpr std::size_t Pickup_Key_Limit = 12;

// Converts at most the first limit code units of text (up to its NUL) into
// out, which has room for limit + 1 bytes. A code unit above U+00FF among them
// makes the whole text empty. Returns the narrow length.
std::size_t Narrow_Text(const char16_t* text, std::size_t limit, char* out);

// Converts length bytes into out, which has room for length + 1 code units;
// each byte becomes the code unit of the same value. The result is
// NUL-terminated.
void Widen_Text(const char* text, std::size_t length, char16_t* out);
