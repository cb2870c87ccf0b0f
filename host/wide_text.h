// The host's texts and the UTF-16 the modules take: UTF-8 arguments decoded
// as the terminal passes them, Windows' UTF-16 arguments written as UTF-8, and
// bytes as code units of the same value.
#pragma once

#include <cstddef>
#include <string>

// The UTF-16 code units of UTF-8 text, as the terminal passes the text: a
// character beyond U+FFFF as its surrogate pair. False, with the place
// (counted from 1) of the first byte of the first sequence that is not UTF-8
// in bad_byte, for a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate's code point or one past U+10FFFF.
bool Decode_Utf8(const std::string& text, std::u16string* wide, std::size_t* bad_byte);
// Decode_Utf8 of text known to be UTF-8, such as an argument read already.
std::u16string From_Utf8(const std::string& text);
// UTF-8 text of UTF-16 code units, for the arguments Windows passes in
// UTF-16; a lone surrogate is written as its own code point, which
// Decode_Utf8 then refuses.
std::string To_Utf8(const std::u16string& text);

// UTF-16 text from bytes, each byte becoming the code unit of the same value.
std::u16string Wide(const std::string& text);
// Bytes from UTF-16 text, each code unit cut to its low byte.
std::string Narrow(const std::u16string& text);
