// The stream side of orvanta-server in process, so a test can hold the thread
// it runs on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/console/fault_state.h"
#include "tests/programs/server/net/running_server.h"

namespace {

// Runs both sides of the server in the test's process and talks to them as a loopback client with
// blocking sockets. One test occupies the stream side's executor and asks the HTTP side for a
// quote; the others subscribe on the stream port, then look in the server's journal for what was
// recorded. Entries are made on the server's threads, so these tests poll the journal for a
// limited time instead of reading it once.
constexpr const char* Quote_Target =
    "/mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%2010:00:00";

TEST(StreamSide, ItsWorkNeverHoldsTheHttpSide) {
  Running_Server running;
  // Must be declared after the server: it is then destroyed first and releases the held thread,
  // which ~Running_Server would otherwise wait for without end in join.
  Gate gate;
  // Whatever the stream side is busy with, here held for good, a quote is
  // answered at once.
  gate.Hold(running.server.stream_acceptor.get_executor());
  const int client = Connect_Client(running.http_port, Answer_Wait_S);
  Send_All(client, Get_Request(Quote_Target));
  const std::string answer = Receive_All(client);
  EXPECT_EQ(Status_Of(answer), "HTTP/1.0 200 OK");
  EXPECT_NE(answer.find("\r\n\r\nsymbol,time,bid,ask\nEURUSD,"), std::string::npos);
}

TEST(StreamSide, JournalsAConnectionItsSubscriptionAndItsLines) {
  Running_Server running;
  const int client = Connect_Client(running.stream_port, Answer_Wait_S);
  Send_All(client, "TICKER:EURUSD:0:k1\r\n");
  char chunk[4096];
  std::string received;
  // Waiting for one whole line before closing makes sure the subscription has sent something,
  // which the checks of lines_sent and last_line need.
  while (received.find('\n') == std::string::npos) {
    const ssize_t count = recv(client, chunk, sizeof chunk, 0);
    ASSERT_GT(count, 0);
    received.append(chunk, count);
  }
  close(client);
  Journal_Reading reading;
  // The close is seen on the stream side's thread; wait for its entry.
  for (int tries = 0; tries < Answer_Wait_S * 100; ++tries) {
    reading = Read_Journal(running.server.journal, {});
    if (reading.entries.size() >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Stops the test here on a wrong count, since the checks below index three entries.
  ASSERT_EQ(reading.entries.size(), 3u);
  EXPECT_EQ(reading.entries[0].event, "connect");
  const Journal_Entry& subscription = reading.entries[1];
  EXPECT_EQ(subscription.event, "subscribe");
  EXPECT_EQ(subscription.key, "k1");
  EXPECT_EQ(subscription.symbol, "EURUSD");
  EXPECT_EQ(subscription.line_kind, "TICKER");
  EXPECT_GE(subscription.lines_sent, 1u);
  EXPECT_EQ(subscription.last_line.rfind("k1,", 0), 0u) << subscription.last_line;
  EXPECT_EQ(reading.entries[2].event, "disconnect");
  EXPECT_EQ(reading.entries[2].reason, "disconnected");
  EXPECT_EQ(Read_Totals(running.server.journal).connections, 0u);
}

TEST(StreamSide, JournalsTheFaultsAClientIsGiven) {
  Running_Server running;
  Fault_State faults;
  faults.stream = {Stream_Fault_Kind::Garbage, 1};
  Set_Faults(faults);
  const int client = Connect_Client(running.stream_port, Answer_Wait_S);
  Send_All(client, "TICKER:EURUSD:0:k1\r\n");
  std::vector<Journal_Entry> given;
  for (int tries = 0; tries < Answer_Wait_S * 100 && given.empty(); ++tries) {
    for (const Journal_Entry& entry : Read_Journal(running.server.journal, {}).entries) {
      if (entry.event == "fault") given.push_back(entry);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(client);
  // The faults are set for the process, not for this server, so they are cleared before the ASSERT
  // below can leave the test early.
  Set_Faults({});
  ASSERT_FALSE(given.empty());
  EXPECT_EQ(given[0].fault, "garbage line");
  EXPECT_EQ(given[0].kind, Journal_Kind::Stream);
}

}  // namespace
