#include "host/wide_text.h"

#include <cstddef>

namespace {

// The bounds of each sequence length's code points, past the overlong forms.
constexpr char32_t Two_Byte_Low = 0x80, Three_Byte_Low = 0x800, Four_Byte_Low = 0x10000;
constexpr char32_t Surrogate_Low = 0xD800, Low_Surrogate_Low = 0xDC00, Surrogate_High = 0xDFFF;
constexpr char32_t Code_Point_High = 0x10FFFF;

// The length of the sequence a lead byte starts and its payload bits; 0 for
// a byte that starts none.
std::size_t Sequence_Length(unsigned char lead, char32_t* bits) {
  if (lead < 0x80) {
    *bits = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    *bits = lead & 0x1Fu;
    return 2;
  }
  if ((lead & 0xF0) == 0xE0) {
    *bits = lead & 0x0Fu;
    return 3;
  }
  if ((lead & 0xF8) == 0xF0) {
    *bits = lead & 0x07u;
    return 4;
  }
  return 0;
}

// The code point of the sequence at text[at], or false when none is there.
bool Read_Code_Point(const std::string& text, std::size_t at, char32_t* code_point,
                     std::size_t* length) {
  static constexpr char32_t Lowest[] = {0, 0, Two_Byte_Low, Three_Byte_Low, Four_Byte_Low};
  *length = Sequence_Length(static_cast<unsigned char>(text[at]), code_point);
  if (*length == 0 || text.size() - at < *length) return false;
  for (std::size_t i = 1; i < *length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) return false;
    *code_point = (*code_point << 6) | (byte & 0x3Fu);
  }
  return *code_point >= Lowest[*length] && *code_point <= Code_Point_High &&
         (*code_point < Surrogate_Low || *code_point > Surrogate_High);
}

}  // namespace

bool Decode_Utf8(const std::string& text, std::u16string* wide, std::size_t* bad_byte) {
  wide->clear();
  for (std::size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    std::size_t length = 0;
    if (!Read_Code_Point(text, at, &code_point, &length)) {
      *bad_byte = at + 1;
      return false;
    }
    if (code_point < Four_Byte_Low) {
      wide->push_back(static_cast<char16_t>(code_point));
    } else {
      const char32_t above = code_point - Four_Byte_Low;
      wide->push_back(static_cast<char16_t>(Surrogate_Low + (above >> 10)));
      wide->push_back(static_cast<char16_t>(Low_Surrogate_Low + (above & 0x3FFu)));
    }
    at += length;
  }
  return true;
}

std::u16string From_Utf8(const std::string& text) {
  std::u16string wide;
  std::size_t bad_byte = 0;
  Decode_Utf8(text, &wide, &bad_byte);
  return wide;
}

std::string To_Utf8(const std::u16string& text) {
  std::string utf8;
  const auto add = [&utf8](char32_t byte) { utf8.push_back(static_cast<char>(byte)); };
  for (std::size_t at = 0; at < text.size(); ++at) {
    char32_t code_point = text[at];
    const bool paired = code_point >= Surrogate_Low && code_point < Low_Surrogate_Low &&
                        at + 1 < text.size() && text[at + 1] >= Low_Surrogate_Low &&
                        text[at + 1] <= Surrogate_High;
    if (paired) {
      code_point =
          Four_Byte_Low + ((code_point - Surrogate_Low) << 10) + (text[++at] - Low_Surrogate_Low);
    }
    if (code_point < Two_Byte_Low) {
      add(code_point);
    } else if (code_point < Three_Byte_Low) {
      add(0xC0 | code_point >> 6);
      add(0x80 | (code_point & 0x3F));
    } else if (code_point < Four_Byte_Low) {
      add(0xE0 | code_point >> 12);
      add(0x80 | (code_point >> 6 & 0x3F));
      add(0x80 | (code_point & 0x3F));
    } else {
      add(0xF0 | code_point >> 18);
      add(0x80 | (code_point >> 12 & 0x3F));
      add(0x80 | (code_point >> 6 & 0x3F));
      add(0x80 | (code_point & 0x3F));
    }
  }
  return utf8;
}

std::u16string Wide(const std::string& text) {
  std::u16string wide;
  for (unsigned char byte : text) wide.push_back(static_cast<char16_t>(byte));
  return wide;
}

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (char16_t unit : text) narrow.push_back(static_cast<char>(unit & 0xFF));
  return narrow;
}
