// orvanta-server's command line: the faults it takes, one of each side, and
// the one way to choose which requests get them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/options.h"

namespace {

// Feeds whole command lines to the option parser and compares the refusal text with the expected
// one. The table covers both ways to write a value, as the next argument or after an equals sign,
// a flag given twice, values just outside their range, such as a share of 0 or 101, and choosing
// flags that clash or lack an HTTP fault.
TEST(FaultTexts, TheCommandLineTakesOneFaultOfEachSideAndOneWayToChoose) {
  struct Case {
    std::vector<const char*> arguments;
    // Empty when the command line is to be taken.
    std::string refusal;
  };
  const Case cases[] = {
      {{"--http-fault", "reset", "--stream-fault", "stall:2"}, ""},
      {{"--http-fault=late:50:10", "--fault-share", "30"}, ""},
      {{"--http-fault", "empty", "--fault-every=3"}, ""},
      {{"--http-fault", "reset", "--http-fault", "empty"}, "give only one --http-fault"},
      {{"--stream-fault", "reset:1", "--stream-fault", "long:1"}, "give only one --stream-fault"},
      {{"--http-fault", "status:200"}, "bad value for --http-fault: status:200"},
      {{"--stream-fault", "garbage"}, "bad value for --stream-fault: garbage"},
      {{"--http-fault", "reset", "--fault-share", "0"}, "bad value for --fault-share: 0"},
      {{"--http-fault", "reset", "--fault-share", "101"}, "bad value for --fault-share: 101"},
      {{"--http-fault", "reset", "--fault-every", "0"}, "bad value for --fault-every: 0"},
      {{"--http-fault", "reset", "--fault-share", "50", "--fault-every", "2"},
       "give only one of --fault-share and --fault-every"},
      {{"--fault-every", "2"}, "--fault-share and --fault-every are used only with --http-fault"},
      {{"--stream-fault", "reset:1", "--fault-share", "50"},
       "--fault-share and --fault-every are used only with --http-fault"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> arguments = c.arguments;
    // The parser gets the arguments as main would, with the program's name first; the cases leave
    // it out.
    arguments.insert(arguments.begin(), "orvanta-server");
    Server_Options options;
    std::string error;
    const bool taken = Parse_Server_Options(static_cast<int>(arguments.size()), arguments.data(),
                                            80, 25052, &options, &error);
    // The error text is compared only after a refusal; a taken line counts as an empty one.
    EXPECT_EQ(taken ? "" : error, c.refusal) << c.arguments[0] << " " << c.arguments.back();
  }
}

}  // namespace
