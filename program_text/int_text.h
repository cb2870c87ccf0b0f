// The one reader of integers written as decimal text, for the command lines,
// the server's query values, subscription lines and recordings, and the
// host's server texts. Pure: no locale, no errno.
#pragma once

#include <string_view>

// What an integer's text may hold besides its decimal digits.
enum class Int_Form {
  Digits,  // digits alone
  Minus,   // an optional '-', then digits
  // What C's strtoll reads of a string: the text up to its first NUL (one
  // that begins with it reads as 0), white space before an optional '+' or
  // '-', then digits.
  Loose,
};

// Reads the whole of text as a decimal integer of form within [least, most];
// leading zeros are allowed. False, with value left alone, for an empty
// text, a sign without digits, any other character, and a number outside the
// bounds, one past what a long long holds included.
bool Read_Int(std::string_view text, Int_Form form, long long least, long long most,
              long long* value);
