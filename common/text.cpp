/*
 * Converts between UTF-16 code units and single bytes, one for one, in buffers the caller
 * provides.
 */
#include "common/text.h"

std::size_t Narrow_Text(const char16_t* text, std::size_t limit, char* out) {
  std::size_t length = 0;
  for (; length < limit && text[length] != u'\0'; ++length) {
    if (text[length] > 0xFF) {
      out[0] = '\0';
      return 0;
    }
    out[length] = static_cast<char>(static_cast<unsigned char>(text[length]));
  }
  out[length] = '\0';
  return length;
}

void Widen_Text(const char* text, std::size_t length, char16_t* out) {
  for (std::size_t i = 0; i < length; ++i) {
    // Where char is signed, byte 0xE9 without the inner cast would become 0xFFE9.
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  }
  out[length] = u'\0';
}
