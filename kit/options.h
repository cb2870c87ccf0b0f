// The reading both programs' command lines share; each program keeps its own
// options, defaults and usage text.
#pragma once

#include <cstddef>
#include <string>

// Whether argument asks for the usage text.
bool Is_Help_Option(const std::string& argument);

// Moves *at from an option to the value after it and reads that value. False,
// with the reason in error, when the command line ends first.
bool Take_Option_Value(int argc, const char* const* argv, int* at, std::string* value,
                       std::string* error);

// Reads text as a decimal integer in [low, high], written in at most
// length_limit characters; value is left alone when it cannot.
bool Read_Int_Option(const std::string& text, int low, int high, std::size_t length_limit,
                     int* value);

// The reasons given for an option the program does not know and for a value
// it cannot take.
std::string Unknown_Option(const std::string& option);
std::string Bad_Value(const std::string& option, const std::string& value);
