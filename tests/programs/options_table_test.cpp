// Each program's option table against its --help and its parser: every row is
// in the usage text, and every row is refused when written the wrong way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_options.h"
#include "program_text/options.h"
#include "server/options.h"

namespace {

// Holds the option tables of four host commands and of the server against the usage text and the
// parser of the same program. Programs gathers each table with its usage text and leading words,
// and Refusal turns options into an argv and returns the parser's reason. Two tests walk the table
// rows, so a row added to a table is tested with no change here. The bounds of the values are not
// read from the tables, so the third test lists its bad values by hand.
constexpr std::uint16_t Test_Http_Port = 80;
constexpr std::uint16_t Test_Stream_Port = 25052;

// One program's command as a test walks it: the words before the options, its
// table and its usage text.
struct Program_Case {
  // Refusal picks the parser by comparing this with "server", and the bad-value cases choose their
  // program by it, so a renamed label has to change there too.
  std::string label;
  std::vector<std::string> before;
  Option_Table table;
  std::string usage;
};

// What the tables' setters point into; the tests only read the tables.
struct Table_Targets {
  Host_Options host;
  int instruments = 0;
  Server_Options server;
  Server_Option_Reading reading;
};

// The tables are built from pointers into targets, so targets has to outlive the returned list;
// each test declares it first.
std::vector<Program_Case> Programs(Table_Targets* targets) {
  std::vector<Program_Case> programs;
  for (const auto& [name, command] :
       {std::pair{"query", Host_Command::Query}, std::pair{"stream", Host_Command::Stream},
        std::pair{"info", Host_Command::Info}, std::pair{"check", Host_Command::Check}}) {
    // The name serves twice: "query" gives the label "host query" and the leading words "query
    // m.so".
    programs.push_back({std::string("host ") + name,
                        {name, "m.so"},
                        Host_Option_Table(command, &targets->host, &targets->instruments),
                        Host_Usage()});
  }
  programs.push_back({"server",
                      {},
                      Server_Option_Table(&targets->server, &targets->reading),
                      Server_Usage(Test_Http_Port, Test_Stream_Port)});
  return programs;
}

// The parser's reason for the program's words and options, "" when it takes
// them.
std::string Refusal(const Program_Case& program, const std::vector<std::string>& options) {
  // The first word fills argv[0], the program's own name.
  std::vector<std::string> words = {"program"};
  words.insert(words.end(), program.before.begin(), program.before.end());
  words.insert(words.end(), options.begin(), options.end());
  std::vector<const char*> argv;
  // These pointers borrow the strings' own storage, so words must be complete before this loop; a
  // later insert could reallocate it and leave them dangling.
  for (const std::string& word : words) argv.push_back(word.c_str());
  const int argc = static_cast<int>(argv.size());
  std::string error;
  bool taken = false;
  if (program.label == "server") {
    // A fresh object for each call keeps one case's values out of the next.
    Server_Options options_read;
    taken = Parse_Server_Options(argc, argv.data(), Test_Http_Port, Test_Stream_Port, &options_read,
                                 &error);
  } else {
    Host_Options options_read;
    taken = Parse_Host_Options(argc, argv.data(), &options_read, &error);
  }
  // Text in error counts only when the parser refuses.
  return taken ? "" : error;
}

TEST(OptionTable, EveryRowIsInTheUsageTextAtALineStart) {
  Table_Targets targets;
  for (const Program_Case& program : Programs(&targets)) {
    // An empty table would let the loop below pass without checking a row.
    ASSERT_FALSE(program.table.empty()) << program.label;
    for (const Option_Row& row : program.table) {
      // A row --name with alias -n and placeholder N is looked for as a newline, two spaces and
      // "--name, -n N". The leading newline ties the match to a line start, so a mention within a
      // sentence does not count.
      std::string head = "\n  " + row.name;
      if (!row.alias.empty()) head += ", " + row.alias;
      if (!row.placeholder.empty()) head += " " + row.placeholder;
      EXPECT_NE(program.usage.find(head), std::string::npos) << program.label << ": " << row.name;
      // Holds both ways: a value option must have a placeholder, and a flag must have none.
      EXPECT_EQ(row.kind == Option_Kind::Value, !row.placeholder.empty()) << row.name;
    }
  }
}

TEST(OptionTable, EveryRowWrittenWronglyIsRefusedWithItsReason) {
  Table_Targets targets;
  for (const Program_Case& program : Programs(&targets)) {
    EXPECT_EQ(Refusal(program, {"--no-such-option"}), "unknown option --no-such-option")
        << program.label;
    // The reason names the option without its "=1", so both spellings give the same text.
    EXPECT_EQ(Refusal(program, {"--no-such-option=1"}), "unknown option --no-such-option")
        << program.label;
    for (const Option_Row& row : program.table) {
      if (row.kind == Option_Kind::Flag) {
        EXPECT_EQ(Refusal(program, {row.name + "=x"}), row.name + " takes no value")
            << program.label;
      } else {
        // The name is the last word of the argv, so no word follows that could be taken as its
        // value.
        EXPECT_EQ(Refusal(program, {row.name}), row.name + " needs a value") << program.label;
      }
    }
  }
}

TEST(OptionTable, NumbersOutOfTheirBoundsAndEmptyNamesAreBadValues) {
  struct Case {
    std::string program;  // a label of Programs()
    std::string option;
    std::string value;
  };
  const std::string Query = "host query", Stream = "host stream", Server = "server";
  // Several numbers sit just past a limit: 65536 is one above the largest port, and 2147483648 and
  // -2147483649 are one outside a 32-bit int. The empty values must be refused as bad values, not
  // as missing ones.
  const Case cases[] = {
      {Query, "--timeout", "0"},
      {Query, "--timeout", "86401"},
      {Stream, "--seconds", "0"},
      {Stream, "--seconds", "86401"},
      {Query, "--poll-ms", "0"},
      {Stream, "--poll-ms", "10001"},
      {Query, "--account", "2147483648"},
      {Query, "--days", "-2147483649"},
      {Stream, "--timeframe", "2147483648"},
      {Query, "--reserved", "1e3"},
      {Query, "--chart", ""},
      {Server, "--http-port", "65536"},
      {Server, "--stream-port", "0"},
      {Server, "--upstream-stream-port", "65536"},
      {Server, "--upstream", "host:0"},
      {Server, "--tick-ms", "9"},
      {Server, "--tick-ms", "60001"},
      {Server, "--fault-share", "0"},
      {Server, "--fault-share", "101"},
      {Server, "--fault-every", "0"},
      {Server, "--fault-every", "1000001"},
      {Server, "--data", ""},
  };
  Table_Targets targets;
  const std::vector<Program_Case> programs = Programs(&targets);
  for (const Case& c : cases) {
    for (const Program_Case& program : programs) {
      // A case's label must equal one from Programs exactly, since a case that matches none checks
      // nothing.
      if (program.label != c.program) continue;
      EXPECT_EQ(Refusal(program, {c.option, c.value}),
                "bad value for " + c.option + ": " + c.value);
    }
  }
}

}  // namespace
