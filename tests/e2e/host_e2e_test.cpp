// The script host program, run as a user runs it, with the real modules
// against the loopback fake servers: what it prints and how it exits; and
// what it says of module files, its own platform's and others'.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/commands.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_stream_server.h"
#include "tests/support/module_files.h"
#include "tests/support/program_run.h"

namespace {

constexpr const char* Host_Program = ORVANTA_HOST_FILE;
constexpr const char* Request_Module = MODULE_FILE;
constexpr const char* Streaming_Module = ORVANTA_STREAMING_E2E_FILE;
// In the test's working folder, the build's own.
constexpr const char* Output_File = "host_e2e_output.txt";

using Host_Run = Program_Run;

// Each run names the same Output_File, so runs must follow one another; two at once would share
// that file.
Host_Run Run_Host(const std::vector<std::string>& arguments) {
  return Run_And_Read(Host_Program, arguments, Output_File);
}

// Run_Host with the host's standard error too, which it inherits from this
// program's: GoogleTest's capture points that at a file meanwhile.
Host_Run Run_Host_Reporting(const std::vector<std::string>& arguments, std::string* errors) {
  // Capture has to start before the host does, because a child process takes over the standard
  // error in force when it starts. GoogleTest allows one such capture at a time, and
  // GetCapturedStderr ends it.
  testing::internal::CaptureStderr();
  const Host_Run run = Run_Host(arguments);
  *errors = testing::internal::GetCapturedStderr();
  // Windows' standard error writes its line ends as CR LF.
  errors->erase(std::remove(errors->begin(), errors->end(), '\r'), errors->end());
  return run;
}

// Gives the form the host prints: "windows-x86" becomes "windows-x86 (32-bit Windows)". A name
// outside the map comes back alone, without brackets.
std::string Platform_Words(const std::string& platform) {
  const std::map<std::string, std::string> words = {{"windows-x86", "32-bit Windows"},
                                                    {"windows-x86_64", "64-bit Windows"},
                                                    {"linux-x86_64", "64-bit Linux"}};
  const auto found = words.find(platform);
  return found != words.end() ? platform + " (" + found->second + ")" : platform;
}

// Returns the name so that a case table can write its file and name it in one expression.
std::string Write_File(const std::string& name, const Module_File& file) {
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the host
  // finds a whole file. Binary mode keeps Windows from turning each 0x0A byte into CR LF, which
  // would shift the headers' offsets; trunc drops what an earlier run left.
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.bytes.data()),
             static_cast<std::streamsize>(file.bytes.size()));
  return name;
}

// Expected both from info on the host's own file and from --version. The first operand is made a
// std::string so that + joins texts.
const std::string Host_Servers =
    std::string(TEST_HOST_HTTP_SERVER) + " (HTTP) and " + TEST_HOST_STREAM_SERVER + " (stream)";

TEST(Host, QueryPrintsTheAnswerTheScriptWouldReceive) {
  Fake_Http_Server server(TEST_HTTP_PORT);
  server.Add_Script(Ok_Answer("2026.12.16 10:00,1.1,1.2,1.0,1.15\n"));
  // The symbol as UTF-8 is passed as the terminal passes it, in UTF-16: é is
  // one code unit, which the module sends as one byte.
  const Host_Run run = Run_Host({"query", Request_Module, "--key", "ABCD0001", "--symbol",
                                 "EUR\xC3\xA9", "--timeframe", "60", "--timeout", "20"});
  EXPECT_EQ(run.status, Exit_Done);
  EXPECT_EQ(run.output, "2026.12.16 10:00,1.1,1.2,1.0,1.15\n");
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("symbol=EUR%E9&"), std::string::npos) << requests[0];
}

TEST(Host, StreamSubscribesAndPrintsEachLine) {
  Fake_Stream_Server server(TEST_STREAM_PORT);
  Host_Run run{};
  // Run_Host returns only when the program has ended, so it runs on its own thread while this one
  // plays the server. The run variable belongs to that thread until the join.
  std::thread host([&run] {
    run = Run_Host({"stream", Streaming_Module, "--key", "ABCD0001", "--instrument", "EURUSD",
                    "--timeframe", "60", "--seconds", "4", "--lines"});
  });
  // Built from the options above: instrument, timeframe, then key, ended by CR LF.
  const std::string subscription = "TICKER:EURUSD:60:ABCD0001\r\n";
  const bool subscribed = server.Wait_For_Received(subscription.size(), std::chrono::seconds(20));
  // Both lines go out in one send, so the host has to split them itself before it can drop the one
  // whose key it never subscribed.
  if (subscribed) server.Send("ABCD0001,1.2345\nZZZZ0001,9\n");
  // The join comes before any ASSERT: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable terminates the program. It also makes run ready to read.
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
  // The timeout case stands first in the table, so its request is the one that meets this silent
  // script; its one-second limit then runs out.
  server.Add_Script(silent);
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  // Handing each build to the other build's command gives the missing export cases: both files
  // load, but lack what the command needs.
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

TEST(Host, InfoAndVersionTellWhatEachBuildIsAndTheDataServerItReaches) {
  const std::string platform = Platform_Words(TEST_PLATFORM);
  struct Case {
    std::string file;
    std::string build;
    std::string server;
  };
  // The host program is itself a valid file for info, and it reports two servers where each module
  // reports one.
  const Case cases[] = {
      {Request_Module, "request", "localhost:" + std::to_string(TEST_HTTP_PORT) + " (HTTP)"},
      {Streaming_Module, "streaming",
       "127.0.0.1:" + std::to_string(TEST_STREAM_PORT) + " (stream)"},
      {Host_Program, "host", Host_Servers},
  };
  for (const Case& c : cases) {
    const Host_Run run = Run_Host({"info", c.file});
    EXPECT_EQ(run.status, Exit_Done) << c.file;
    // Compared whole, so the order of the lines and the padding after each label are part of what
    // is checked.
    EXPECT_EQ(run.output, "file:      " + c.file + "\nplatform:  " + platform +
                              "\nbuild:     " + c.build + "\nversion:   " + TEST_VERSION +
                              "\nserver:    " + c.server + "\n");
  }
  const Host_Run version = Run_Host({"--version"});
  EXPECT_EQ(version.status, Exit_Done);
  EXPECT_EQ(version.output, std::string("orvanta-host ") + TEST_VERSION + " (" + TEST_PLATFORM +
                                ")\nbuilt for the data server " + Host_Servers + "\n");
}

// Files of both systems and both processors, written byte by byte: whatever
// its own platform, the host reads each one's headers and facts.
TEST(Host, InfoDescribesAFileOfAnyPlatformAndRefusesWhatIsNone) {
  const std::string facts = "stream=10.0.0.1:7;build=streaming;version=9.8.7";
  const std::string described =
      "build:     streaming\nversion:   9.8.7\nserver:    10.0.0.1:7 (stream)\n";
  std::ofstream("host_e2e_text.dll") << "not a module\n";
  struct Case {
    std::string file;
    int status;
    std::string output;  // after the file line
  };
  // Three outcomes: headers and facts give the full description; headers without facts still give
  // the platform line but exit with Exit_No_Facts; a text file or an absent one prints nothing on
  // standard output.
  const Case cases[] = {
      {Write_File("host_e2e_x86.dll", Pe_Module_File(false, Pe_I386, facts)), Exit_Done,
       "platform:  windows-x86 (32-bit Windows)\n" + described},
      {Write_File("host_e2e_x86_64.dll", Pe_Module_File(true, Pe_Amd64, facts)), Exit_Done,
       "platform:  windows-x86_64 (64-bit Windows)\n" + described},
      {Write_File("host_e2e_x86_64.so", Elf_Module_File(true, Elf_X86_64, facts)), Exit_Done,
       "platform:  linux-x86_64 (64-bit Linux)\n" + described},
      {Write_File("host_e2e_old.so", Elf_Module_File(false, Elf_386, "")), Exit_No_Facts,
       "platform:  linux-x86 (32-bit Linux)\n"},
      {"host_e2e_text.dll", Exit_Not_Loadable, ""},
      {"no-such-module.dll", Exit_Not_Loadable, ""},
  };
  for (const Case& c : cases) {
    std::string errors;
    const Host_Run run = Run_Host_Reporting({"info", c.file}, &errors);
    EXPECT_EQ(run.status, c.status) << c.file;
    // An empty expectation means no output at all, not even the file line.
    EXPECT_EQ(run.output, c.output.empty() ? "" : "file:      " + c.file + "\n" + c.output);
    // A failure is told in one line on standard error, which names the file.
    EXPECT_EQ(errors.rfind("orvanta-host: ", 0) == 0 && errors.find(c.file) != std::string::npos &&
                  errors.find('\n') == errors.size() - 1,
              c.status != Exit_Done)
        << errors;
  }
}

TEST(Host, AModuleOfAnotherPlatformIsNamedWithTheHostThatTakesIt) {
  // Picks a processor the running host cannot load: a 64-bit file for the 32-bit Windows host, a
  // 32-bit Windows file for every other host, Linux included.
  const bool x86 = std::string(TEST_PLATFORM) == "windows-x86";
  const std::string other =
      x86 ? Write_File("host_e2e_other.dll", Pe_Module_File(true, Pe_Amd64, "build=request"))
          : Write_File("host_e2e_other.dll", Pe_Module_File(false, Pe_I386, "build=request"));
  // The folder follows the module's platform, not the host's: a windows-x86 host is given the
  // 64-bit file and must point to win64.
  const std::string place = x86 ? "win64" : "win32";
  std::string errors;
  const Host_Run run = Run_Host_Reporting({"query", other}, &errors);
  EXPECT_EQ(run.status, Exit_Not_Loadable);
  EXPECT_EQ(run.output, "");
  // The module's platform appears with its words in brackets, the host's own as the bare name.
  EXPECT_EQ(errors, "orvanta-host: " + other + " is a module for " +
                        Platform_Words(x86 ? "windows-x86_64" : "windows-x86") +
                        "; this orvanta-host is for " + TEST_PLATFORM +
                        ": use the orvanta-host of that platform (" + place +
                        "/ in the release archive, dist/" + place + "/bin/ after make dist)\n");
}

// check against the fake servers: each step's line on standard output, and
// each failure in one line on standard error that names the address, with
// its own exit status.
struct Check_Case {
  std::string label;
  std::vector<std::string> options;
  int status;
  std::string step;   // on standard output
  std::string error;  // in the line on standard error; "" for none
};

void Expect_Check(const std::string& module, const Check_Case& c) {
  std::vector<std::string> arguments = {"check", module};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  std::string errors;
  const Host_Run run = Run_Host_Reporting(arguments, &errors);
  EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.output << errors;
  EXPECT_NE(run.output.find(c.step), std::string::npos) << c.label << "\n" << run.output;
  if (c.error.empty()) {
    EXPECT_EQ(errors, "") << c.label;
  } else {
    EXPECT_EQ(errors.rfind("orvanta-host: ", 0), 0u) << c.label << ": " << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << c.label << ": " << errors;
    EXPECT_NE(errors.find(c.error), std::string::npos) << c.label << ": " << errors;
  }
}

// What the scripts need answered quickly; only the silent case waits its
// whole stall limit.
const std::vector<std::string> Check_Waits = {"--stall-ms", "2000"};
const std::vector<std::string> Silent_Waits = {"--stall-ms", "500"};

Http_Script Answer_Of(const std::string& whole, Http_Script::Ending ending) {
  Http_Script script;
  script.chunks = {whole};
  script.ending = ending;
  return script;
}

TEST(HostCheck, RequestBuildEachOutcomeHasItsLineAndStatus) {
  const std::string where = "127.0.0.1:" + std::to_string(TEST_HTTP_PORT);
  Expect_Check(Request_Module, {"refused", Check_Waits, Exit_Refused, "connect    " + where,
                                "nothing listens at " + where + " (the connection was refused)"});

  Fake_Http_Server server(TEST_HTTP_PORT);
  server.Add_Script(Ok_Answer("EURUSD,1.1,1.2\n"));
  server.Add_Script(
      Answer_Of("HTTP/1.0 404 Not Found\r\n\r\nno such path\n", Http_Script::Ending::Close));
  server.Add_Script(Answer_Of("HTTP/1.0 200 OK\r\n\r\n", Http_Script::Ending::Close));
  server.Add_Script(Answer_Of("HTTP/1.0 200 OK\r\nContent-Le", Http_Script::Ending::Reset));
  server.Add_Script(Answer_Of("", Http_Script::Ending::Hold));
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  server.Add_Script(
      Answer_Of(ok + "Content-Length: 20\r\n\r\ncut short", Http_Script::Ending::Close));
  server.Add_Script(
      Answer_Of(ok + "Content-Length: 15\r\n\r\nEURUSD,1.1,1.2\n", Http_Script::Ending::Hold));
  server.Add_Script(Answer_Of(
      ok + "Content-Length: " + std::to_string(64 * 1024 * 1024) + "\r\n\r\nEURUSD,1.1,1.2\n",
      Http_Script::Ending::Hold));
  server.Add_Script(Answer_Of(ok + "\r\n", Http_Script::Ending::Endless));
  const Check_Case cases[] = {
      {"good", Check_Waits, Exit_Done, "answer     status 200, 15 bytes of body", ""},
      {"404", Check_Waits, Exit_Bad_Status, "answer     status 404, 13 bytes of body",
       where + " answered \"HTTP/1.0 404 Not Found\", not 200"},
      {"empty body", Check_Waits, Exit_Empty_Body, "answer     status 200, 0 bytes of body",
       "with an empty body, so a script gets the no-data text"},
      // Under Wine the fake server's reset may never arrive, and the answer stalls.
      {"reset", Check_Waits, Exit_Broken, " after 27 bytes",
       where + " ended the exchange without a whole answer"},
      {"silent", Silent_Waits, Exit_Silent, "answer     nothing in",
       where + " took the query but answered nothing within 0.5 s"},
      {"cut", Check_Waits, Exit_Broken,
       "answer     it closed the connection after 9 of the 20 bytes of body its Content-Length "
       "gives",
       where + " ended the exchange without a whole answer"},
      // Whole by its length: the held connection is not waited for.
      {"held", Check_Waits, Exit_Done, "answer     status 200, 15 bytes of body", ""},
      {"long by its length", Check_Waits, Exit_Too_Large,
       "answer     a Content-Length past the 64 MiB limit after ",
       where + " answered more than the 64 MiB a module reads of one answer (as its "
               "Content-Length says), so a script gets the no-data text"},
      {"long", Check_Waits, Exit_Too_Large, "answer     past the 64 MiB limit after ",
       where + " answered more than the 64 MiB a module reads of one answer ("},
  };
  for (const Check_Case& c : cases) Expect_Check(Request_Module, c);

  // The query check sends is the module's own, byte for byte.
  server.Add_Script(Ok_Answer("EURUSD,1.1,1.2\n"));
  const Host_Run query = Run_Host({"query", Request_Module, "--key", "ORVA0001"});
  EXPECT_EQ(query.status, Exit_Done);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 10u);
  EXPECT_EQ(requests[0], requests[9]);
  EXPECT_EQ(requests[0].rfind("GET /mt5/orvantaq.php?symbol=EURUSD&", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("\r\nHost: localhost\r\n"), std::string::npos) << requests[0];
}

// Answers that come too slowly fail as the build's bounds fail them, and a
// server's client caps are named, each with its own line and status.
TEST(HostCheck, RequestBuildKeepsTheBuildsBoundsAndNamesTheServersCaps) {
  const std::string where = "127.0.0.1:" + std::to_string(TEST_HTTP_PORT);
  Fake_Http_Server server(TEST_HTTP_PORT);
  // A byte now and then: each receive comes well within the stall limit, and
  // the answer would end, whole, long after it.
  Http_Script trickle = Answer_Of("HTTP/1.0 200 OK\r\n\r\n", Http_Script::Ending::Close);
  trickle.chunks.resize(1 + 60, "7");
  trickle.pause = std::chrono::milliseconds(50);
  server.Add_Script(trickle);
  // Kilobytes at a steady pace, for longer than the lowered exchange limit.
  Http_Script steady = trickle;
  steady.chunks.assign(1, trickle.chunks.front());
  steady.chunks.resize(1 + 100, std::string(2048, '7'));
  server.Add_Script(steady);
  for (const char* reason :
       {"Too many clients from one address", "Too many clients", "Service Unavailable"}) {
    server.Add_Script(
        Answer_Of(std::string("HTTP/1.0 503 ") + reason + "\r\n\r\n", Http_Script::Ending::Close));
  }
  const Check_Case cases[] = {
      {"trickle",
       {"--stall-ms", "1000"},
       Exit_Too_Slow,
       "answer     trickled: ",
       where + " sent its answer slower than a module waits for ("},
      {"steady",
       {"--stall-ms", "3000", "--exchange-ms", "1000"},
       Exit_Too_Slow,
       "answer     not whole within the exchange limit: ",
       where + " did not send a whole answer within 1 s (the exchange limit; "},
      {"per-address cap", Check_Waits, Exit_Turned_Away, "answer     status 503, 0 bytes of body",
       where + " turned this client away (\"HTTP/1.0 503 Too many clients from one address\"): " +
           "it serves as many clients from this address as it takes, so a script gets the no-data "
           "text: close other clients on this machine"},
      {"whole cap", Check_Waits, Exit_Turned_Away, "answer     status 503, 0 bytes of body",
       where + " turned this client away (\"HTTP/1.0 503 Too many clients\"): it serves as " +
           "many clients as it takes, so a script gets the no-data text: close other clients of " +
           "this server, or wait"},
      {"other 503", Check_Waits, Exit_Bad_Status, "answer     status 503, 0 bytes of body",
       where + " answered \"HTTP/1.0 503 Service Unavailable\", not 200"},
  };
  for (const Check_Case& c : cases) Expect_Check(Request_Module, c);

  // The bounds it keeps, on the first step line after the module's.
  const Host_Run run = Run_Host({"check", Request_Module, "--stall-ms", "2000"});
  EXPECT_NE(run.output.find("\nbounds     stall 2 s for each 1 KiB of the answer, exchange 300 s, "
                            "answer 64 MiB\n"),
            std::string::npos)
      << run.output;
}

TEST(HostCheck, StreamingBuildEachOutcomeHasItsLineAndStatus) {
  const std::string where = "127.0.0.1:" + std::to_string(TEST_STREAM_PORT);
  Expect_Check(Streaming_Module,
               {"refused", Check_Waits, Exit_Refused, "connect    " + where + " refused",
                "nothing listens at " + where + " (the connection was refused)"});

  Fake_Stream_Server server(TEST_STREAM_PORT);
  const std::string subscription = "TICKER:EURUSD:0:ORVT0001\r\n";
  std::thread feed([&server, &subscription] {
    if (server.Wait_For_Received_On(0, subscription.size(), std::chrono::seconds(20))) {
      server.Send("ZZZZ0001,9\nORVT0001,1.2345\n");
    }
  });
  Expect_Check(Streaming_Module,
               {"good", {"--seconds", "20"}, Exit_Done, "line       ORVT0001,1.2345 after", ""});
  feed.join();
  // Lines as the build splits them: a line without an end is filed cut at
  // the line limit, and one that holds a NUL is dropped.
  const std::string endless = "ORVT0001," + std::string(3 * 9999, '7');
  const struct {
    std::string label;
    std::string sent;
    std::string step;
  } split_cases[] = {
      {"endless line", endless,
       "line       " + endless.substr(0, 60) +
           "... (9999 bytes, the line limit: the build files "
           "it cut) after"},
      {"NUL in a line", std::string("ORVT0001,1") + '\0' + "x\nORVT0001,2\r\n",
       "line       ORVT0001,2 after"},
  };
  std::size_t connection = 1;
  for (const auto& c : split_cases) {
    std::thread sender([&server, &subscription, &c, connection] {
      if (server.Wait_For_Received_On(connection, subscription.size(), std::chrono::seconds(20))) {
        server.Send(c.sent);
      }
    });
    Expect_Check(Streaming_Module, {c.label, {"--seconds", "5"}, Exit_Done, c.step, ""});
    sender.join();
    ++connection;
  }
  Expect_Check(Streaming_Module, {"silent",
                                  {"--seconds", "1"},
                                  Exit_No_Line,
                                  "line       none under ORVT0001",
                                  "no line under ORVT0001 from " + where + " within 1 s"});

  // The subscription check sends is the module's own, byte for byte.
  const Host_Run stream = Run_Host({"stream", Streaming_Module, "--seconds", "1", "--lines"});
  EXPECT_EQ(stream.status, Exit_Timed_Out);
  ASSERT_TRUE(server.Wait_For_Received_On(4, subscription.size()));
  EXPECT_EQ(server.Received_On(0), subscription);
  EXPECT_EQ(server.Received_On(3), subscription);
  EXPECT_EQ(server.Received_On(4), subscription);
}

// With no server, query's no-data text and stream's silence name the server
// the module was built for and the check to run next.
TEST(HostCheck, QueryAndStreamPointToItWhenNothingComes) {
  std::string errors;
  const Host_Run query = Run_Host_Reporting(
      {"query", Request_Module, "--key", "ORVV0009", "--timeout", "20"}, &errors);
  EXPECT_EQ(query.status, Exit_Done);
  EXPECT_EQ(query.output, " \n");
  EXPECT_NE(errors.find("built for the data server localhost:" + std::to_string(TEST_HTTP_PORT) +
                        "; next: orvanta-host check " + Request_Module + "\n"),
            std::string::npos)
      << errors;

  const Host_Run stream =
      Run_Host_Reporting({"stream", Streaming_Module, "--seconds", "1", "--lines"}, &errors);
  EXPECT_EQ(stream.status, Exit_Timed_Out);
  EXPECT_EQ(errors, "orvanta-host: no line arrived within 1 s from the data server 127.0.0.1:" +
                        std::to_string(TEST_STREAM_PORT) +
                        ", which the module was built for (the connection was refused: nothing "
                        "listens there); next: orvanta-host check " +
                        Streaming_Module + "\n");
}

}  // namespace
