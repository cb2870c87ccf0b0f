// The script host program, run as a user runs it, with the real modules
// against the loopback fake servers: what it prints and how it exits.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/commands.h"
#include "process.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_stream_server.h"

namespace {

constexpr const char* Host_Program = ORVANTA_HOST_FILE;
constexpr const char* Request_Module = MODULE_FILE;
constexpr const char* Streaming_Module = ORVANTA_STREAMING_E2E_FILE;
// In the test's working folder, the build's own.
constexpr const char* Output_File = "host_e2e_output.txt";

struct Host_Run {
  int status;
  std::string output;
};

Host_Run Run_Host(const std::vector<std::string>& arguments) {
  Host_Run run{Run_Program(Host_Program, arguments, Output_File), ""};
  std::ifstream output(Output_File, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>());
  return run;
}

TEST(Host, QueryPrintsTheAnswerTheScriptWouldReceive) {
  Fake_Http_Server server(TEST_HTTP_PORT);
  server.Add_Script(Ok_Answer("2026.12.16 10:00,1.1,1.2,1.0,1.15\n"));
  const Host_Run run = Run_Host({"query", Request_Module, "--key", "ABCD0001", "--symbol", "EURUSD",
                                 "--timeframe", "60", "--timeout", "20"});
  EXPECT_EQ(run.status, Exit_Done);
  EXPECT_EQ(run.output, "2026.12.16 10:00,1.1,1.2,1.0,1.15\n");
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("symbol=EURUSD"), std::string::npos) << requests[0];
}

TEST(Host, StreamSubscribesAndPrintsEachLine) {
  Fake_Stream_Server server(TEST_STREAM_PORT);
  Host_Run run{};
  std::thread host([&run] {
    run = Run_Host({"stream", Streaming_Module, "--key", "ABCD0001", "--instrument", "EURUSD",
                    "--timeframe", "60", "--seconds", "4", "--lines"});
  });
  const std::string subscription = "TICKER:EURUSD:60:ABCD0001\r\n";
  const bool subscribed = server.Wait_For_Received(subscription.size(), std::chrono::seconds(20));
  if (subscribed) server.Send("ABCD0001,1.2345\nZZZZ0001,9\n");
  host.join();
  ASSERT_TRUE(subscribed) << server.Received() << run.output;
  EXPECT_EQ(server.Received(), subscription);
  EXPECT_EQ(run.status, Exit_Done);
  EXPECT_NE(run.output.find("ABCD0001,1.2345"), std::string::npos) << run.output;
  // Only the keys it subscribed are picked up.
  EXPECT_EQ(run.output.find("ZZZZ0001"), std::string::npos) << run.output;
}

TEST(Host, FailuresExitWithTheirOwnCodes) {
  Fake_Http_Server server(TEST_HTTP_PORT);
  Http_Script silent;
  silent.ending = Http_Script::Ending::Hold;
  server.Add_Script(silent);
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const std::vector<Case> cases = {
      {{"query", Request_Module, "--key", "ABCD0001", "--timeout", "1"}, Exit_Timed_Out},
      {{"query", "no-such-module.dll"}, Exit_Not_Loadable},
      {{"query", Streaming_Module}, Exit_Missing_Export},
      {{"stream", Request_Module}, Exit_Missing_Export},
      {{"query", Request_Module, "--no-such-option", "1"}, Exit_Usage},
  };
  for (const Case& c : cases) {
    const Host_Run run = Run_Host(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments[1];
    EXPECT_EQ(run.output, "");
  }
}

}  // namespace
