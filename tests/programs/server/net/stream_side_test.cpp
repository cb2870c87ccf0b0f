// The stream side of orvanta-server in process, so a test can hold the thread
// it runs on.
#include <gtest/gtest.h>

#include <string>

#include "tests/programs/server/net/running_server.h"

namespace {

constexpr const char* Quote_Target =
    "/mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%2010:00:00";

TEST(StreamSide, ItsWorkNeverHoldsTheHttpSide) {
  Running_Server running;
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

}  // namespace
