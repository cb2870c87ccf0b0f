// The reading both programs' command lines share; each program keeps its own
// options, defaults and usage text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Whether argument asks for the usage text.
bool Is_Help_Option(const std::string& argument);

// What a program makes of an option's name.
enum class Option_Kind { Unknown, Flag, Value };

// An option as given: "--name=value", "--name value" or a flag "--name".
struct Option_Word {
  std::string name;
  std::string value;
};

// Reads the option at argv[*at] into word, asking kind_of what its name is; a
// value written as the next word moves *at on to it. False, with the reason in
// error, for a word the program does not know (last or not), a flag given a
// value, and a value option with none.
bool Read_Option(int argc, const char* const* argv, int* at,
                 const std::function<Option_Kind(const std::string&)>& kind_of, Option_Word* word,
                 std::string* error);

// Reads text as a decimal integer in [low, high], written in at most
// length_limit characters; value is left alone when it cannot.
bool Read_Int_Option(const std::string& text, int low, int high, std::size_t length_limit,
                     int* value);

// The reasons given for an option the program does not know and for a value
// it cannot take.
std::string Unknown_Option(const std::string& option);
std::string Bad_Value(const std::string& option, const std::string& value);
