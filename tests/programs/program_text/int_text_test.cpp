// The kit's one integer reader, form by form, at its edges.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "program_text/int_text.h"

namespace {

// Runs Read_Int over texts in three forms, each with its own bounds, and checks both the result
// and the output value. Digits refuses a sign, Minus takes a leading minus only, and Loose also
// takes a plus and leading white space, but no trailing space.
TEST(KitIntText, ReadsWholeDecimalTextsOfEachFormWithinTheirBounds) {
  // No case's text spells 77, so a number written to the output on a refused text would show.
  constexpr long long Untouched = 77;
  struct Case {
    std::string text;
    Int_Form form;
    // Both ends are inclusive: with 0 to 9, "0009" reads as 9 and "10" is refused.
    long long least, most;
    bool read;
    long long value;
  };
  // The explicit lengths keep the NUL inside the string. "\0" and "1" are separate literals
  // because "\01" would be a single octal escape. Loose reads that text as 0, which passes with a
  // least of 0 or below and fails with a least of 1.
  const Case cases[] = {
      {"", Int_Form::Digits, 0, 9, false, Untouched},
      {"", Int_Form::Loose, 0, 9, false, Untouched},
      {"0", Int_Form::Digits, 0, 9, true, 0},
      {"0009", Int_Form::Digits, 0, 9, true, 9},
      {"10", Int_Form::Digits, 0, 9, false, Untouched},
      {"-1", Int_Form::Digits, -9, 9, false, Untouched},
      {"+1", Int_Form::Digits, -9, 9, false, Untouched},
      {"-1", Int_Form::Minus, -9, 9, true, -1},
      {"-0", Int_Form::Minus, 0, 9, true, 0},
      {"-", Int_Form::Minus, -9, 9, false, Untouched},
      {"+1", Int_Form::Minus, -9, 9, false, Untouched},
      {"--1", Int_Form::Minus, -9, 9, false, Untouched},
      {" 1", Int_Form::Minus, -9, 9, false, Untouched},
      {"+1", Int_Form::Loose, -9, 9, true, 1},
      {" \t\n\v\f\r-1", Int_Form::Loose, -9, 9, true, -1},
      {"   ", Int_Form::Loose, -9, 9, false, Untouched},
      {"+", Int_Form::Loose, -9, 9, false, Untouched},
      {"1 ", Int_Form::Loose, -9, 9, false, Untouched},
      {"- 1", Int_Form::Loose, -9, 9, false, Untouched},
      {"1x", Int_Form::Loose, -9, 9, false, Untouched},
      {"0x1", Int_Form::Loose, -9, 9, false, Untouched},
      // A C string ends at its NUL, and only the loose form reads one.
      {std::string("5\0x", 3), Int_Form::Loose, -9, 9, true, 5},
      {std::string("5\0x", 3), Int_Form::Digits, -9, 9, false, Untouched},
      {std::string("\0"
                   "1",
                   2),
       Int_Form::Loose, -9, 9, true, 0},
      {std::string("\0"
                   "1",
                   2),
       Int_Form::Loose, 1, 9, false, Untouched},
      {"9223372036854775807", Int_Form::Digits, 0, LLONG_MAX, true, LLONG_MAX},
      {"9223372036854775808", Int_Form::Digits, 0, LLONG_MAX, false, Untouched},
      {"-9223372036854775808", Int_Form::Minus, LLONG_MIN, 0, true, LLONG_MIN},
      {"-9223372036854775809", Int_Form::Minus, LLONG_MIN, 0, false, Untouched},
      {"99999999999999999999999", Int_Form::Loose, LLONG_MIN, LLONG_MAX, false, Untouched},
      {"2147483648", Int_Form::Loose, INT_MIN, INT_MAX, false, Untouched},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so an earlier number cannot stand in for this one.
    long long value = Untouched;
    EXPECT_EQ(Read_Int(c.text, c.form, c.least, c.most, &value), c.read)
        << c.text << " form " << static_cast<int>(c.form);
    // Compared after a refusal as well, where the output must still hold Untouched.
    EXPECT_EQ(value, c.value) << c.text;
  }
}

}  // namespace
