// The HTTP side's event streams in process, so a test can fill the journal
// faster than any client and look at the streams the server holds.
#include "server/net/event_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/programs/server/net/running_server.h"

namespace {

// The streams open now, as io's thread counts them.
std::size_t Open_Streams(Running_Server& running) {
  std::promise<std::size_t> count;
  asio::post(running.server.io,
             [&running, &count] { count.set_value(running.server.events.open.size()); });
  return count.get_future().get();
}

// Waits, a bounded time, until the server holds count streams.
bool Streams_Become(Running_Server& running, std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(Answer_Wait_S);
  while (Open_Streams(running) != count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int Open_Events(std::uint16_t port, int receive_buffer) {
  const int client = Connect_Client(port, Answer_Wait_S, receive_buffer);
  Send_All(client,
           "GET /api/events HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  return client;
}

TEST(EventStream, ClosesAReaderThatDoesNotTakeItsBytes) {
  Running_Server running;
  const int reader = Open_Events(running.http_port, 4096);
  ASSERT_TRUE(Streams_Become(running, 1));
  // Far more than the stream's bound and every buffer of the connection.
  Journal_Entry entry;
  entry.body_head = std::string(Body_Head_Bytes, 'x');
  for (std::size_t i = 0; i < 4 * Event_Buffer_Limit / Body_Head_Bytes; ++i) {
    Add_Entry(running.server.journal, entry);
  }
  EXPECT_TRUE(Streams_Become(running, 0));
  const std::string taken = Receive_All(reader);
  EXPECT_EQ(Status_Of(taken), "HTTP/1.0 200 OK");
  EXPECT_LT(taken.size(), 2 * Event_Buffer_Limit);
}

TEST(EventStream, ClosesAReaderTheJournalLetGoOfEntriesFor) {
  Running_Server running;
  {
    const std::lock_guard<std::mutex> guard(running.server.journal.lock);
    running.server.journal.entry_limit = 10;
  }
  const int reader = Open_Events(running.http_port, 0);
  ASSERT_TRUE(Streams_Become(running, 1));
  // While io's thread is held, the journal lets go of entries the stream
  // was still to send.
  Gate gate;
  gate.Hold(running.server.io.get_executor());
  for (int i = 0; i < 20; ++i) Add_Entry(running.server.journal, Journal_Entry{});
  gate.Open();
  EXPECT_TRUE(Streams_Become(running, 0));
  const std::string taken = Receive_All(reader);
  const std::string last =
      "\r\n\r\nevent: lagging\ndata: {\"reason\":\"the journal let go of entries before they "
      "were sent\",\"last_id\":0}\n\n";
  EXPECT_EQ(taken.substr(taken.size() - std::min(taken.size(), last.size())), last) << taken;
}

TEST(EventStream, TurnsAwayStreamsBeyondItsLimit) {
  Running_Server running;
  std::vector<int> readers;
  for (std::size_t i = 0; i < Event_Stream_Limit; ++i) {
    readers.push_back(Open_Events(running.http_port, 0));
  }
  ASSERT_TRUE(Streams_Become(running, Event_Stream_Limit));
  const std::string refused = Receive_All(Open_Events(running.http_port, 0));
  EXPECT_EQ(Status_Of(refused), "HTTP/1.0 503 Service Unavailable");
  EXPECT_NE(refused.find("\"error\": \"at most 32 event streams at once\""), std::string::npos)
      << refused;
  for (const int reader : readers) close(reader);
  EXPECT_TRUE(Streams_Become(running, 0));
}

}  // namespace
