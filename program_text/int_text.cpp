#include "program_text/int_text.h"

#include <limits>

namespace {

// The white space C's isspace knows in the "C" locale.
bool Is_Blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool Takes_Sign(char c, Int_Form form) {
  if (c == '-') return form != Int_Form::Digits;
  return c == '+' && form == Int_Form::Loose;
}

bool Within(long long number, long long least, long long most, long long* value) {
  if (number < least || number > most) return false;
  *value = number;
  return true;
}

}  // namespace

bool Read_Int(std::string_view text, Int_Form form, long long least, long long most,
              long long* value) {
  if (text.empty()) return false;
  std::size_t at = 0;
  if (form == Int_Form::Loose) {
    text = text.substr(0, text.find('\0'));
    // strtoll reads nothing of an empty string and stops at its end: 0.
    if (text.empty()) return Within(0, least, most, value);
    while (at < text.size() && Is_Blank(text[at])) ++at;
  }
  bool negative = false;
  if (at < text.size() && Takes_Sign(text[at], form)) negative = text[at++] == '-';
  if (at == text.size()) return false;
  // The magnitude is gathered unsigned, so the most negative long long reads too.
  const unsigned long long highest =
      static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + (negative ? 1 : 0);
  unsigned long long magnitude = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    const auto digit = static_cast<unsigned long long>(text[at] - '0');
    if (magnitude > (highest - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // Below zero by way of magnitude - 1, which a long long always holds.
  const long long number = !negative        ? static_cast<long long>(magnitude)
                           : magnitude == 0 ? 0
                                            : -static_cast<long long>(magnitude - 1) - 1;
  return Within(number, least, most, value);
}
