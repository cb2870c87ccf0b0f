#include "program_text/options.h"

#include <utility>

#include "program_text/int_text.h"

namespace {

constexpr const char* Help_Name = "--help";
constexpr const char* Help_Alias = "-h";

// The gap kept between an option's head and its help.
constexpr std::size_t Head_Gap = 2;

// The words of text, split at spaces.
std::vector<std::string> Words_Of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// Appends head, then words from column on, as many to a line as keep it
// short of Usage_Width; a head too wide for the column has its words start on
// the next line. A word wider than the room left stands on a line of its own.
void Append_Wrapped(std::string* lines, const std::string& head,
                    const std::vector<std::string>& words, std::size_t column) {
  std::string line = head;
  if (line.size() + Head_Gap > column) {
    *lines += line + "\n";
    line.clear();
  }
  line.resize(column, ' ');
  bool empty = true;
  for (const std::string& word : words) {
    if (!empty && line.size() + 1 + word.size() >= Usage_Width) {
      *lines += line + "\n";
      line.assign(column, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  *lines += line + "\n";
}

// An option as given: "--name=value", "--name value" or a flag "--name".
struct Option_Word {
  std::string name;
  std::string value;
};

// The reasons given for an option the program does not know and for a value
// it cannot take.
std::string Unknown_Option(const std::string& option) { return "unknown option " + option; }

std::string Bad_Value(const std::string& option, const std::string& value) {
  return "bad value for " + option + ": " + value;
}

// Reads the option at argv[*at] into word, asking kind_of what its name is; a
// value written as the next word moves *at on to it. False, with the reason in
// error, for a word the program does not know (last or not), a flag given a
// value, and a value option with none.
bool Read_Option(int argc, const char* const* argv, int* at,
                 const std::function<Option_Kind(const std::string&)>& kind_of, Option_Word* word,
                 std::string* error) {
  const std::string argument = argv[*at];
  if (argument.rfind('-', 0) != 0) {
    *error = "unknown argument " + argument;
    return false;
  }
  const std::size_t equals = argument.find('=');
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
  word->value = argv[++*at];
  return true;
}

}  // namespace

bool Is_Help_Option(const std::string& argument) {
  return argument == Help_Name || argument == Help_Alias;
}

Option_Row Value_Option(std::string name, std::string placeholder, std::string help,
                        std::string shown_default, Option_Setter set) {
  Option_Row row;
  row.name = std::move(name);
  row.kind = Option_Kind::Value;
  row.placeholder = std::move(placeholder);
  row.help = std::move(help);
  row.shown_default = std::move(shown_default);
  row.set = std::move(set);
  return row;
}

Option_Row Flag_Option(std::string name, std::string help, std::function<void()> set) {
  Option_Row row;
  row.name = std::move(name);
  row.help = std::move(help);
  row.set = [set = std::move(set)](const std::string&, std::string*) {
    set();
    return true;
  };
  return row;
}

Option_Row Help_Option(std::function<void()> set) {
  Option_Row row = Flag_Option(Help_Name, "this text", std::move(set));
  row.alias = Help_Alias;
  row.ends_reading = true;
  return row;
}

Option_Row Version_Option(std::string help, std::function<void()> set) {
  Option_Row row = Flag_Option("--version", std::move(help), std::move(set));
  row.ends_reading = true;
  return row;
}

Options_Read Read_Options(int argc, const char* const* argv, int first, const Option_Table& table,
                          const Argument_Setter& argument, std::string* error) {
  const auto row_of = [&table](const std::string& name) -> const Option_Row* {
    for (const Option_Row& row : table) {
      if (name == row.name || (!row.alias.empty() && name == row.alias)) return &row;
    }
    return nullptr;
  };
  const auto kind_of = [&row_of](const std::string& name) {
    const Option_Row* row = row_of(name);
    return row == nullptr ? Option_Kind::Unknown : row->kind;
  };
  for (int at = first; at < argc; ++at) {
    if (argument && argv[at][0] != '-') {
      if (!argument(argv[at], error)) return Options_Read::Refused;
      continue;
    }
    Option_Word word;
    if (!Read_Option(argc, argv, &at, kind_of, &word, error)) return Options_Read::Refused;
    const Option_Row& row = *row_of(word.name);
    error->clear();
    if (!row.set(word.value, error)) {
      if (error->empty()) *error = Bad_Value(word.name, word.value);
      return Options_Read::Refused;
    }
    if (row.ends_reading) return Options_Read::Ended;
  }
  return Options_Read::Finished;
}

std::string Option_Lines(const Option_Table& table) {
  std::string lines;
  for (const Option_Row& row : table) {
    std::string head = "  " + row.name;
    if (!row.alias.empty()) head += ", " + row.alias;
    if (!row.placeholder.empty()) head += " " + row.placeholder;
    std::vector<std::string> words = Words_Of(row.help);
    // A default stays on one line where it fits in one.
    if (!row.shown_default.empty()) {
      const std::string shown = "(default: " + row.shown_default + ")";
      if (Help_Column + shown.size() < Usage_Width) {
        words.push_back(shown);
      } else {
        for (const std::string& word : Words_Of(shown)) words.push_back(word);
      }
    }
    Append_Wrapped(&lines, head, words, Help_Column);
  }
  return lines;
}

std::string Wrapped_Lines(const std::string& head, const std::string& text, std::size_t column) {
  std::string lines;
  Append_Wrapped(&lines, head, Words_Of(text), column);
  return lines;
}

bool Read_Int_Option(const std::string& text, int low, int high, std::size_t length_limit,
                     int* value) {
  long long number = 0;
  if (text.empty() || text.size() > length_limit ||
      !Read_Int(text, Int_Form::Loose, low, high, &number)) {
    return false;
  }
  *value = static_cast<int>(number);
  return true;
}

Option_Setter Int_Setter(int low, int high, std::size_t length_limit, int* number) {
  return [low, high, length_limit, number](const std::string& value, std::string*) {
    return Read_Int_Option(value, low, high, length_limit, number);
  };
}
