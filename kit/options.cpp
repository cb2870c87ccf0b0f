#include "kit/options.h"

#include <cstdlib>

bool Is_Help_Option(const std::string& argument) {
  return argument == "--help" || argument == "-h";
}

bool Take_Option_Value(int argc, const char* const* argv, int* at, std::string* value,
                       std::string* error) {
  const std::string option = argv[*at];
  if (*at + 1 >= argc) {
    // A word that is not an option cannot be waiting for its value.
    *error = option.rfind("--", 0) == 0 ? option + " needs a value" : "unknown argument " + option;
    return false;
  }
  *value = argv[++*at];
  return true;
}

bool Read_Int_Option(const std::string& text, int low, int high, std::size_t length_limit,
                     int* value) {
  if (text.empty() || text.size() > length_limit) return false;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || number < low || number > high) return false;
  *value = static_cast<int>(number);
  return true;
}

std::string Unknown_Option(const std::string& option) { return "unknown option " + option; }

std::string Bad_Value(const std::string& option, const std::string& value) {
  return "bad value for " + option + ": " + value;
}
