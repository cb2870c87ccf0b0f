// The HTTP side of orvanta-server in process, so a test can hold its workers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "server/net/answer_threads.h"
#include "server/sources/kind_answers.h"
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

// An exchange with the server, each header line given ending "\r\n".
std::string Exchange(std::uint16_t port, const std::string& method, const std::string& target,
                     const std::string& headers) {
  const int client = Connect_Client(port, Answer_Wait_S);
  Send_All(client, method + " " + target + " HTTP/1.0\r\n" + headers + "\r\n");
  return Receive_All(client);
}

// Makes a change to the running server on its own thread, done before the
// next exchange.
void Change_Server(Running_Server& running, const std::function<void(Server&)>& change) {
  std::promise<void> made;
  asio::post(running.server.io, [&running, &made, &change] {
    change(running.server);
    made.set_value();
  });
  made.get_future().wait();
}

TEST(HttpSide, JournalsEachDataExchangeButNotTheApisOwn) {
  Running_Server running;
  const std::string own_host = "Host: 127.0.0.1:" + std::to_string(running.http_port) + "\r\n";
  const std::string data =
      Exchange(running.http_port, "GET", "/mt5/orvantaj.php?company=C&account=12345", own_host);
  EXPECT_EQ(Status_Of(data), "HTTP/1.0 200 OK");
  const std::string listed = Exchange(running.http_port, "GET", "/api/journal", own_host);
  EXPECT_EQ(Status_Of(listed), "HTTP/1.0 200 OK");
  EXPECT_NE(listed.find("Content-Type: application/json\r\n"), std::string::npos);
  EXPECT_NE(listed.find("Content-Length: "), std::string::npos);
  const Journal_Reading reading = Read_Journal(running.server.journal, {});
  ASSERT_EQ(reading.entries.size(), 1u) << listed;
  const Journal_Entry& entry = reading.entries[0];
  EXPECT_EQ(entry.path, "/mt5/orvantaj.php");
  EXPECT_EQ(entry.kind_letter, 'B');
  EXPECT_EQ(entry.status, 200);
  EXPECT_EQ(entry.body_bytes, data.size() - data.find("\r\n\r\n") - 4);
  EXPECT_EQ(entry.target, "/mt5/orvantaj.php?company=C&account=***");
  EXPECT_EQ(entry.content_type, "text/csv");
  EXPECT_EQ(listed.find("12345"), std::string::npos) << listed;
  EXPECT_EQ(entry.client_address, "127.0.0.1");
  EXPECT_GT(entry.client_port, 0);
}

TEST(HttpSide, TheApiRefusesAForeignHostAndACrossOriginChange) {
  Running_Server running;
  const std::string port = std::to_string(running.http_port);
  const std::string own_host = "Host: localhost:" + port + "\r\n";
  Exchange(running.http_port, "GET", "/", own_host);
  struct Case {
    const char* method;
    std::string target, headers, status;
    std::size_t kept;  // journal entries after it
  };
  const Case cases[] = {
      {"GET", "/api/status", "Host: rebound.example:" + port + "\r\n", "HTTP/1.0 403 Forbidden", 1},
      {"DELETE", "/api/journal", own_host + "Origin: http://rebound.example\r\n",
       "HTTP/1.0 403 Forbidden", 1},
      {"PUT", "/api/journal", own_host, "HTTP/1.0 405 Method Not Allowed", 1},
      {"DELETE", "/api/journal", own_host + "Origin: http://localhost:" + port + "\r\n",
       "HTTP/1.0 200 OK", 0},
      // The data paths are as they were: any Host, and GET alone.
      {"GET", "/", "Host: rebound.example\r\n", "HTTP/1.0 200 OK", 1},
      {"DELETE", "/", own_host, "HTTP/1.0 405 Method Not Allowed", 2},
  };
  for (const Case& c : cases) {
    const std::string answer = Exchange(running.http_port, c.method, c.target, c.headers);
    EXPECT_EQ(Status_Of(answer), c.status) << c.method << " " << c.target << " " << c.headers;
    EXPECT_EQ(Read_Journal(running.server.journal, {}).entries.size(), c.kept)
        << c.method << " " << c.target << " " << c.headers;
  }
}

TEST(HttpSide, JournalsTheFaultEachRequestGot) {
  struct Case {
    Http_Fault fault;
    const char* named;
    bool sent;
    int status;
  };
  const Case cases[] = {
      {{Http_Fault_Kind::Empty}, "empty", true, 200},
      {{Http_Fault_Kind::Status, 0, 0, 70, 503}, "status 503", true, 503},
      {{Http_Fault_Kind::Reset}, "reset", false, 0},
  };
  for (const Case& c : cases) {
    Running_Server running;
    Fault_State faults;
    faults.http = c.fault;
    Set_Faults(faults);
    Exchange(running.http_port, "GET", "/mt5/orvantaq.php?symbol=EURUSD", "");
    // Each is journaled before the connection is shut or reset.
    const Journal_Reading reading = Read_Journal(running.server.journal, {});
    ASSERT_EQ(reading.entries.size(), 1u) << c.named;
    EXPECT_EQ(reading.entries[0].fault, c.named);
    EXPECT_EQ(reading.entries[0].sent, c.sent) << c.named;
    EXPECT_EQ(reading.entries[0].status, c.status) << c.named;
  }
}

TEST(HttpSide, TheApiIsOffOnAnAddressOtherThanLoopbackWithoutAToken) {
  Running_Server running;
  // The facts as a server on 0.0.0.0 has them; the test itself stays on
  // loopback.
  Change_Server(running, [](Server& server) {
    server.console.enabled = Console_Enabled(true, "0.0.0.0", "");
  });
  const std::string own_host = "Host: 127.0.0.1:" + std::to_string(running.http_port) + "\r\n";
  EXPECT_EQ(Status_Of(Exchange(running.http_port, "GET", "/api/status", own_host)),
            "HTTP/1.0 404 Not Found");
}

}  // namespace

TEST(HttpSide, ServesTheConsolePageToABrowserAndTheIndexTextToOthers) {
  struct Case {
    const char* target;
    const char* accept;
    bool console;
    const char* status;
    const char* content_type;  // null: the index text's
    bool page_headers;
  };
  const Case cases[] = {
      {"/", "", true, "HTTP/1.0 200 OK", nullptr, false},
      {"/", "*/*", true, "HTTP/1.0 200 OK", nullptr, false},
      {"/", "text/html,application/xhtml+xml,*/*;q=0.8", true, "HTTP/1.0 200 OK",
       "text/html; charset=utf-8", true},
      {"/console", "", true, "HTTP/1.0 200 OK", "text/html; charset=utf-8", true},
      {"/console/console.js", "*/*", true, "HTTP/1.0 200 OK", "text/javascript; charset=utf-8",
       true},
      {"/console/console.css", "", true, "HTTP/1.0 200 OK", "text/css; charset=utf-8", true},
      {"/console/nonexistent", "", true, "HTTP/1.0 404 Not Found", "text/plain", false},
      {"/console/", "", true, "HTTP/1.0 404 Not Found", "text/plain", false},
      // Off, the console is not there, and a browser gets the index text.
      {"/console", "", false, "HTTP/1.0 404 Not Found", "text/plain", false},
      {"/", "text/html", false, "HTTP/1.0 200 OK", nullptr, false},
  };
  const std::string index_text = Index_Page().body;
  for (const Case& c : cases) {
    Running_Server running;
    Change_Server(running, [&c](Server& server) { server.console.enabled = c.console; });
    const std::string headers = "Host: localhost:" + std::to_string(running.http_port) + "\r\n" +
                                (*c.accept == 0 ? "" : std::string("Accept: ") + c.accept + "\r\n");
    const std::string answer = Exchange(running.http_port, "GET", c.target, headers);
    const std::string where = std::string(c.target) + " Accept: " + c.accept;
    EXPECT_EQ(Status_Of(answer), c.status) << where;
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    if (c.content_type == nullptr) {
      EXPECT_EQ(body, index_text) << where;
    } else {
      EXPECT_NE(answer.find(std::string("\r\nContent-Type: ") + c.content_type + "\r\n"),
                std::string::npos)
          << where << "\n"
          << answer.substr(0, 300);
    }
    const bool page_headers =
        answer.find(
            "\r\nContent-Security-Policy: default-src 'self'; img-src 'self'; "
            "connect-src 'self'\r\nX-Content-Type-Options: nosniff\r\n"
            "Cache-Control: no-store\r\n") != std::string::npos;
    EXPECT_EQ(page_headers, c.page_headers) << where;
    // The console's requests are not the clients' exchanges; the index's are.
    EXPECT_EQ(Read_Journal(running.server.journal, {}).entries.size(),
              c.content_type == nullptr ? 1u : 0u)
        << where;
  }
}
