// The reading both programs' command lines share. Each program declares its
// options as one table, a row per option; the reader and the usage text's
// option lines are both made from it, so the two cannot disagree.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Whether argument asks for the usage text.
bool Is_Help_Option(const std::string& argument);

// What a program makes of an option's name.
enum class Option_Kind { Unknown, Flag, Value };

// Takes an option's value (a flag's is ""). False when it cannot: with the
// reason in error, or error left empty for the usual "bad value" reason.
using Option_Setter = std::function<bool(const std::string& value, std::string* error)>;

// One option of a program.
struct Option_Row {
  std::string name;   // "--name"
  std::string alias;  // another spelling ("-h"), or ""
  Option_Kind kind = Option_Kind::Flag;
  std::string placeholder;    // the value as the usage text shows it: "N", "DIR"
  std::string help;           // one paragraph, which the usage text wraps
  std::string shown_default;  // "" when the usage text shows none
  Option_Setter set;
  // --help and --version answer at once: nothing after them is read.
  bool ends_reading = false;
};

using Option_Table = std::vector<Option_Row>;

// Rows of the usual shapes.
Option_Row Value_Option(std::string name, std::string placeholder, std::string help,
                        std::string shown_default, Option_Setter set);
Option_Row Flag_Option(std::string name, std::string help, std::function<void()> set);
// --help (or -h), "this text".
Option_Row Help_Option(std::function<void()> set);
// --version, which ends the reading as --help does.
Option_Row Version_Option(std::string help, std::function<void()> set);

// Takes a word that is no option, such as a file name; false with the reason
// in error.
using Argument_Setter = std::function<bool(const std::string& argument, std::string* error)>;

enum class Options_Read {
  Refused,   // the reason is in error
  Ended,     // at an option that ends the reading
  Finished,  // every word was read
};

// Reads argv[first..argc) against table, handing each option's value to its
// row. A word that does not start with '-' goes to argument, or is refused
// when argument is empty. The reasons: a word the program does not know (last
// or not), a flag given a value, a value option with none, a setter's own, or
// "bad value for" the option.
Options_Read Read_Options(int argc, const char* const* argv, int first, const Option_Table& table,
                          const Argument_Setter& argument, std::string* error);

// The usage text's lines for table: each option with its placeholder, then
// its help and shown default, wrapped at Help_Column to Usage_Width.
constexpr std::size_t Help_Column = 26;
constexpr std::size_t Usage_Width = 80;
std::string Option_Lines(const Option_Table& table);

// head, then text wrapped from column on as Option_Lines wraps an option's
// help: for the usage text's other tables.
std::string Wrapped_Lines(const std::string& head, const std::string& text, std::size_t column);

// Reads text as a decimal integer in [low, high], written in at most
// length_limit characters as C's strtoll reads it (Int_Form::Loose); value is
// left alone when it cannot.
bool Read_Int_Option(const std::string& text, int low, int high, std::size_t length_limit,
                     int* value);

// A setter that reads its value with Read_Int_Option into *number.
Option_Setter Int_Setter(int low, int high, std::size_t length_limit, int* number);
