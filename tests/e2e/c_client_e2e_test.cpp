// The C program written against the public header alone (c_client.c), run
// with each build against the loopback fake servers: the header's types and
// calling convention are the modules' own, and every export answers through
// them.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/support/fake_http_server.h"
#include "tests/support/fake_stream_server.h"
#include "tests/support/program_run.h"

namespace {

constexpr const char* Client_Program = C_CLIENT_FILE;
constexpr const char* Request_Module = MODULE_FILE;
constexpr const char* Streaming_Module = ORVANTA_STREAMING_E2E_FILE;
// In the test's working folder, the build's own.
constexpr const char* Output_File = "c_client_output.txt";

Program_Run Run_Client(const char* build, const char* module, const char* key) {
  return Run_And_Read(Client_Program, {build, module, key, "20"}, Output_File);
}

TEST(C_Client, QueriesThroughTheRequestBuild) {
  Fake_Http_Server server(TEST_HTTP_PORT);
  server.Add_Script(Ok_Answer("2026.12.16 10:00,1.1,1.2,1.0,1.15\n"));
  const Program_Run run = Run_Client("request", Request_Module, "CCLA0001");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "2026.12.16 10:00,1.1,1.2,1.0,1.15\n");
  // The refused submission with a null text sent nothing.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].find("symbol=EURUSD&timeframe=60"), std::string::npos)
      << server.Requests()[0];
}

TEST(C_Client, SubscribesThroughTheStreamingBuild) {
  Fake_Stream_Server server(TEST_STREAM_PORT);
  Program_Run run{};
  std::thread client([&run] { run = Run_Client("streaming", Streaming_Module, "CCLT0001"); });
  const std::string subscription = "TICKER:EURUSD:60:CCLT0001\r\n";
  const bool subscribed = server.Wait_For_Received(subscription.size(), std::chrono::seconds(20));
  if (subscribed) server.Send("CCLT0001,1.2345\n");
  client.join();
  ASSERT_TRUE(subscribed) << server.Received();
  EXPECT_EQ(server.Received(), subscription);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "CCLT0001,1.2345");
}

}  // namespace
