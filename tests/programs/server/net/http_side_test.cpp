// The HTTP side of orvanta-server in process, so a test can hold its workers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "server/net/answer_threads.h"
#include "tests/programs/server/net/running_server.h"

namespace {

constexpr const char* Bars_Target =
    "/mt5/orvantaostrel.php?symbol=EURUSD&timeframe=60&customstart=2026.11.02%2000:00:00"
    "&customend=2026.11.30%2000:00:00";

TEST(HttpSide, AnAnswerKeptWaitingForAWorkerIsStillSentWhole) {
  // Longer than any time limit of an HTTP connection, so the answer's time in
  // the workers' queue is shown to count against none of them.
  constexpr auto queued = std::chrono::seconds(11);
  Running_Server running;
  Gate gate;
  for (std::size_t i = 0; i < Worker_Count(); ++i) gate.Hold(running.server.workers);
  const int client = Connect_Client(running.http_port, Answer_Wait_S);
  Send_All(client, Get_Request(Bars_Target));
  std::this_thread::sleep_for(queued);
  gate.Open();
  const std::string answer = Receive_All(client);
  EXPECT_EQ(Status_Of(answer), "HTTP/1.0 200 OK");
  EXPECT_NE(answer.find("\r\n\r\ntime,open,high,low,close,volume\n2026.11.02 00:00:00,"),
            std::string::npos)
      << answer.substr(0, 200);
}

}  // namespace
