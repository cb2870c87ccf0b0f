// The API's answers and the rules that keep it safe, without a socket.
#include "server/console/api.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Console_Facts Loopback_Facts() {
  Console_Facts facts;
  facts.address = "127.0.0.1";
  facts.http_port = 8080;
  facts.stream_port = 8081;
  facts.source = "synthetic";
  facts.calendar = "fx";
  return facts;
}

Http_Request Request(const std::string& method, const std::string& target,
                     std::map<std::string, std::string> headers) {
  Http_Request request;
  request.method = method;
  request.target = target;
  const std::size_t question = target.find('?');
  request.path = target.substr(0, question);
  request.query = question == std::string::npos ? "" : target.substr(question + 1);
  request.headers = std::move(headers);
  return request;
}

TEST(Api, AnswersOnlyItsOwnHostAndOriginAndToken) {
  struct Case {
    const char* name;
    std::string method, target;
    std::map<std::string, std::string> headers;
    std::string token;
    bool enabled;
    int status;
  };
  const std::string own = "127.0.0.1:8080";
  const Case cases[] = {
      {"status", "GET", "/api/status", {{"host", own}}, "", true, 200},
      {"localhost", "GET", "/api/status", {{"host", "localhost:8080"}}, "", true, 200},
      {"foreign host", "GET", "/api/status", {{"host", "evil.example:8080"}}, "", true, 403},
      {"own name, other port", "GET", "/api/status", {{"host", "127.0.0.1:9090"}}, "", true, 403},
      {"no host", "GET", "/api/status", {}, "", true, 403},
      {"clear, no origin", "DELETE", "/api/journal", {{"host", own}}, "", true, 200},
      {"clear, own origin",
       "DELETE",
       "/api/journal",
       {{"host", own}, {"origin", "http://localhost:8080"}},
       "",
       true,
       200},
      {"clear, cross origin",
       "DELETE",
       "/api/journal",
       {{"host", own}, {"origin", "http://evil.example"}},
       "",
       true,
       403},
      {"read, cross origin",
       "GET",
       "/api/journal",
       {{"host", own}, {"origin", "http://evil.example"}},
       "",
       true,
       200},
      {"token missing", "GET", "/api/status", {{"host", own}}, "s3cret", true, 401},
      {"token wrong",
       "GET",
       "/api/status",
       {{"host", own}, {"authorization", "Bearer other"}},
       "s3cret",
       true,
       401},
      {"token's beginning",
       "GET",
       "/api/status",
       {{"host", own}, {"authorization", "Bearer s3c"}},
       "s3cret",
       true,
       401},
      {"token given",
       "GET",
       "/api/status",
       {{"host", own}, {"authorization", "Bearer s3cret"}},
       "s3cret",
       true,
       200},
      {"off", "GET", "/api/status", {{"host", own}}, "", false, 404},
      {"unknown path", "GET", "/api/nothing", {{"host", own}}, "", true, 404},
      {"wrong method", "POST", "/api/journal", {{"host", own}}, "", true, 405},
      {"bad since", "GET", "/api/journal?since=x", {{"host", own}}, "", true, 400},
      {"bad limit", "GET", "/api/journal?limit=0", {{"host", own}}, "", true, 400},
      {"bad kind", "GET", "/api/journal?kind=ftp", {{"host", own}}, "", true, 400},
      {"unknown field", "GET", "/api/journal?sinse=1", {{"host", own}}, "", true, 400},
      {"good filter",
       "GET",
       "/api/journal?since=1&kind=http&key=k&symbol=EURUSD&limit=5",
       {{"host", own}},
       "",
       true,
       200},
      {"har", "GET", "/api/journal.har", {{"host", own}}, "", true, 200},
      {"events, foreign host",
       "GET",
       "/api/events",
       {{"host", "evil.example:8080"}},
       "",
       true,
       403},
      {"events, token missing", "GET", "/api/events", {{"host", own}}, "s3cret", true, 401},
      {"events, bad since", "GET", "/api/events?since=x", {{"host", own}}, "", true, 400},
      {"events, bad Last-Event-ID",
       "GET",
       "/api/events",
       {{"host", own}, {"last-event-id", "-1"}},
       "",
       true,
       400},
      // The page holds nothing of the server's; a browser opens it without
      // the token, which the page then sends with its API requests.
      {"page, token missing", "GET", "/console", {{"host", own}}, "s3cret", true, 200},
      {"page, foreign host", "GET", "/console", {{"host", "evil.example:8080"}}, "", true, 403},
      {"page, wrong method", "PUT", "/console", {{"host", own}}, "", true, 405},
  };
  for (const Case& c : cases) {
    Console_Facts facts = Loopback_Facts();
    facts.token = c.token;
    facts.enabled = c.enabled;
    Journal journal;
    const Answer answer = Api_Answer(Request(c.method, c.target, c.headers), facts, journal, 0);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    if ((c.status == 404 && !c.enabled) || c.target == "/console") continue;
    EXPECT_STREQ(answer.content_type, "application/json") << c.name;
    if (c.status >= 400) {
      EXPECT_EQ(answer.body.rfind("{\n  \"error\": \"", 0), 0u) << c.name;
    }
    if (c.status == 405) {
      EXPECT_EQ(answer.extra_headers, "Allow: GET, DELETE\r\n") << c.name;
    }
  }
}

TEST(Api, NamesAnIpv6AddressInBracketsInTheHost) {
  Console_Facts facts = Loopback_Facts();
  facts.address = "::1";
  Journal journal;
  for (const auto& [host, status] :
       std::map<std::string, int>{{"[::1]:8080", 200}, {"::1:8080", 403}}) {
    EXPECT_EQ(Api_Answer(Request("GET", "/api/status", {{"host", host}}), facts, journal, 0).status,
              status)
        << host;
  }
}

TEST(Api, IsOffOnAnAddressOtherThanLoopbackWithoutAToken) {
  struct Case {
    bool console;
    const char* address;
    const char* token;
    bool enabled;
  };
  const Case cases[] = {
      {true, "127.0.0.1", "", true},    {true, "127.3.2.1", "", true},
      {true, "0.0.0.0", "", false},     {true, "192.168.1.5", "", false},
      {true, "0.0.0.0", "tok", true},   {false, "127.0.0.1", "", false},
      {false, "0.0.0.0", "tok", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Console_Enabled(c.console, c.address, c.token), c.enabled)
        << c.console << " " << c.address << " " << c.token;
  }
}

TEST(Api, WritesTheJournalAndItsHar) {
  Journal journal;
  Journal_Entry entry;
  entry.method = "GET";
  entry.path = "/mt5/orvantaq.php";
  entry.target = "/mt5/orvantaq.php?account=***&symbol=EURUSD";
  entry.kind_letter = 'A';
  entry.data_kind = "quote";
  entry.query = {{"account", "***"}, {"symbol", "EURUSD"}};
  entry.arrived_ms = 1767225600000;  // 2026-01-01
  entry.answered_ms = entry.arrived_ms + 12;
  entry.status = 200;
  entry.body_bytes = 63;
  entry.content_type = "text/csv";
  entry.body_head = "time,bid\n";
  entry.request_headers = Head_Headers("GET / HTTP/1.0\r\nAuthorization: Bearer s3cret\r\n\r\n");
  entry.response_headers = Head_Headers("HTTP/1.0 200 OK\r\nContent-Length: 63\r\n\r\n");
  Add_Entry(journal, entry);
  const Console_Facts facts = Loopback_Facts();
  const std::map<std::string, std::string> host = {{"host", "127.0.0.1:8080"}};
  const std::string listed =
      Api_Answer(Request("GET", "/api/journal", host), facts, journal, 0).body;
  for (const char* part : {"\"id\": 1", "\"arrived\": \"2026-01-01T00:00:00.000Z\"",
                           "\"account\": \"***\"", "\"duration_ms\": 12", "\"kind_letter\": \"A\"",
                           "\"body_head\": \"time,bid\\n\"", "\"dropped\": 0"}) {
    EXPECT_NE(listed.find(part), std::string::npos) << part << " in " << listed;
  }
  const std::string har =
      Api_Answer(Request("GET", "/api/journal.har", host), facts, journal, 0).body;
  for (const char* part :
       {"\"version\": \"1.2\"", "\"startedDateTime\": \"2026-01-01T00:00:00.000Z\"",
        "\"url\": \"http://127.0.0.1:8080/mt5/orvantaq.php?account=***&symbol=EURUSD\"",
        "\"time\": 12", "\"size\": 63", "\"mimeType\": \"text/csv\"", "\"statusText\": \"OK\"",
        "\"timings\"", "\"cache\": {}",
        "\"name\": \"Authorization\",\n              \"value\": \"***\"",
        "\"name\": \"Content-Length\",\n              \"value\": \"63\""}) {
    EXPECT_NE(har.find(part), std::string::npos) << part << " in " << har;
  }
  EXPECT_EQ(har.find("s3cret"), std::string::npos) << har;
}

}  // namespace
