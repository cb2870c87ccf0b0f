/*
 * Splits command-line words into option names and values, and words the errors for bad ones.
 * Read_Option handles one option per call and leaves *at on the last word it used, so the caller's
 * loop still has to step past it. What a name means comes from the caller through kind_of;
 * Read_Int_Option can then turn a value's text into a number.
 */
#include "kit/options.h"

#include <cstdlib>

bool Is_Help_Option(const std::string& argument) {
  return argument == "--help" || argument == "-h";
}

bool Read_Option(int argc, const char* const* argv, int* at,
                 const std::function<Option_Kind(const std::string&)>& kind_of, Option_Word* word,
                 std::string* error) {
  const std::string argument = argv[*at];
  if (argument.rfind('-', 0) != 0) {
    *error = "unknown argument " + argument;
    return false;
  }
  const std::size_t equals = argument.find('=');
  // Without an equals sign, npos makes substr take the whole word; "--n=5" gives "--n".
  word->name = argument.substr(0, equals);
  word->value.clear();
  switch (kind_of(word->name)) {
    case Option_Kind::Unknown:
      *error = Unknown_Option(word->name);
      return false;
    case Option_Kind::Flag:
      if (equals == std::string::npos) return true;
      *error = word->name + " takes no value";
      return false;
    case Option_Kind::Value:
      break;
  }
  if (equals != std::string::npos) {
    word->value = argument.substr(equals + 1);
    return true;
  }
  if (*at + 1 >= argc) {
    *error = word->name + " needs a value";
    return false;
  }
  // The next word is taken whatever it looks like, even when it starts with a dash.
  word->value = argv[++*at];
  return true;
}

bool Read_Int_Option(const std::string& text, int low, int high, std::size_t length_limit,
                     int* value) {
  if (text.empty() || text.size() > length_limit) return false;
  char* end = nullptr;
  // A number too long for long long comes back as that type's limit, which lies outside every int
  // range, so the check below refuses it.
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || number < low || number > high) return false;
  *value = static_cast<int>(number);
  return true;
}

std::string Unknown_Option(const std::string& option) { return "unknown option " + option; }

std::string Bad_Value(const std::string& option, const std::string& value) {
  return "bad value for " + option + ": " + value;
}
