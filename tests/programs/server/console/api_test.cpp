// The API's answers and the rules that keep it safe, without a socket.
#include "server/console/api.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

// Calls Api_Answer directly with a built request, the server's facts, a journal and a time, and
// checks the status, headers and parts of the body. Loopback_Facts gives the starting facts, which
// tests then change, for example by setting a token or another address. Request builds the parsed
// form of a request that the API reads. For answers that change the server, Kept_Controls plugs
// callbacks into the facts that store faults and the outage in the object itself. What one call
// sets can then be read back by the next through the same object, while Ask gives each call a new
// journal.
Console_Facts Loopback_Facts() {
  Console_Facts facts;
  facts.address = "127.0.0.1";
  facts.http_port = 8080;
  facts.stream_port = 8081;
  facts.source = "synthetic";
  facts.calendar = "fx";
  return facts;
}

// Splits the target at its first question mark, as "/api/journal?since=x" into the path
// "/api/journal" and the query "since=x". Escapes in the query are left undecoded.
Http_Request Request(const std::string& method, const std::string& target,
                     std::map<std::string, std::string> headers) {
  Http_Request request;
  request.method = method;
  request.target = target;
  const std::size_t question = target.find('?');
  request.path = target.substr(0, question);
  // The case without a question mark needs its own branch: npos + 1 wraps to 0, and substr(0)
  // would make the whole target the query. For the path above no branch is needed, since substr(0,
  // npos) is the whole target.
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
  // The host must name the server and its port, as its address or as localhost, or the answer is
  // 403. A foreign origin stops the DELETE but not the GET of the same journal. A token must match
  // in full: "s3c" is the beginning of "s3cret", so a comparison over only the given length would
  // wrongly take it. Query fields are checked strictly, so the misspelt "sinse" is a 400 instead
  // of being ignored.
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
    // Facts and journal are made anew for each case, so neither a token nor a cleared journal
    // carries over to the next one.
    Console_Facts facts = Loopback_Facts();
    facts.token = c.token;
    facts.enabled = c.enabled;
    Journal journal;
    const Answer answer = Api_Answer(Request(c.method, c.target, c.headers), facts, journal, 0);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    // The switched-off API and the console page are held to their status alone; the JSON checks
    // below do not apply to them, not even to the page's own 403 and 405.
    if ((c.status == 404 && !c.enabled) || c.target == "/console") continue;
    EXPECT_STREQ(answer.content_type, "application/json") << c.name;
    if (c.status >= 400) {
      // rfind with position 0 can match only at the very start, so this asks whether the body
      // begins with the error member.
      EXPECT_EQ(answer.body.rfind("{\n  \"error\": \"", 0), 0u) << c.name;
    }
    // The one 405 case that gets this far is the POST to /api/journal, so the Allow header can be
    // compared with that path's methods. The page's 405 has already left the loop.
    if (c.status == 405) {
      EXPECT_EQ(answer.extra_headers, "Allow: GET, DELETE\r\n") << c.name;
    }
  }
}

// The facts hold the bare address "::1", while a Host header writes it in brackets to keep the
// address's colons apart from the one before the port. Without brackets, "::1:8080" is refused
// like a foreign host.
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
  // The 12 ms between arrival and answer are stored nowhere as a duration; the journal must work
  // them out as duration_ms and the HAR as time.
  entry.answered_ms = entry.arrived_ms + 12;
  entry.status = 200;
  entry.body_bytes = 63;
  entry.content_type = "text/csv";
  entry.body_head = "time,bid\n";
  // Head_Headers leaves out the request line and replaces the Authorization value with ***, so the
  // secret never enters the entry. The last check of this test relies on that.
  entry.request_headers = Head_Headers("GET / HTTP/1.0\r\nAuthorization: Bearer s3cret\r\n\r\n");
  entry.response_headers = Head_Headers("HTTP/1.0 200 OK\r\nContent-Length: 63\r\n\r\n");
  // The first entry added to a new journal gets id 1, which the listing below must show.
  Add_Entry(journal, entry);
  const Console_Facts facts = Loopback_Facts();
  const std::map<std::string, std::string> host = {{"host", "127.0.0.1:8080"}};
  const std::string listed =
      Api_Answer(Request("GET", "/api/journal", host), facts, journal, 0).body;
  // Each part is searched for by itself, so the order of the members is left open, but the spacing
  // after a colon is not. The doubled backslash in body_head expects the line feed as an escape in
  // the JSON.
  for (const char* part : {"\"id\": 1", "\"arrived\": \"2026-01-01T00:00:00.000Z\"",
                           "\"account\": \"***\"", "\"duration_ms\": 12", "\"kind_letter\": \"A\"",
                           "\"body_head\": \"time,bid\\n\"", "\"dropped\": 0"}) {
    EXPECT_NE(listed.find(part), std::string::npos) << part << " in " << listed;
  }
  const std::string har =
      Api_Answer(Request("GET", "/api/journal.har", host), facts, journal, 0).body;
  // The url is expected as the server's address and port followed by the entry's target, with the
  // account still masked. The name and value pairs include the line feed and indentation between
  // them, which ties each value to its header but also to the writer's nesting depth.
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

// Controls that keep what the API sets, as the server's sides would.
struct Kept_Controls {
  Fault_State faults;
  Outage_View outage;
  int outage_seconds = 0;
  Console_Facts facts = Loopback_Facts();
  Kept_Controls() {
    facts.controls.faults = [this] { return faults; };
    facts.controls.set_faults = [this](const Fault_State& state) { faults = state; };
    facts.controls.outage = [this] { return outage; };
    // Accepts one outage at a time: while one runs it returns false and leaves the first
    // untouched, which the API turns into a 409. Nothing here ends an outage, so running stays
    // true for the life of the object.
    facts.controls.start_outage = [this](int seconds, bool http, bool stream) {
      if (outage.running) return false;
      outage_seconds = seconds;
      // The end is in milliseconds, counted from the same instant that Ask passes as the current
      // time. An outage of 3 seconds therefore ends at 1767225603000, which the API writes as
      // 2026-01-01T00:00:03.000Z.
      outage = {true, http, stream, 1767225600000 + seconds * 1000};
      return true;
    };
    // A fixed count, so that "dropped": 3 in an answer shows the number came from this control.
    facts.controls.drop_streams = [] { return std::size_t{3}; };
  }
  // The callbacks hold this, so those in a copy would go on reading and changing the object it was
  // copied from. Copying is therefore ruled out.
  Kept_Controls(const Kept_Controls&) = delete;
  Kept_Controls& operator=(const Kept_Controls&) = delete;
  Answer Ask(const std::string& method, const std::string& target, const std::string& body,
             std::map<std::string, std::string> headers = {}) {
    // emplace leaves an existing key alone, so a header given by the caller wins over these
    // defaults. That is how a case sends text/plain instead of application/json. A request without
    // a body gets no content type.
    headers.emplace("host", "127.0.0.1:8080");
    if (!body.empty()) headers.emplace("content-type", "application/json");
    Http_Request request = Request(method, target, headers);
    request.body = body;
    Journal journal;
    return Api_Answer(request, facts, journal, 1767225600000);
  }
};

// Brings indented JSON to one line for comparison. Line feeds go, and a space goes when it follows
// another space or an opening brace, so a break after a comma with its indentation becomes one
// space. A nested closing brace keeps one space before it, and array items keep one inside the
// brackets, which is why the tests expect texts such as [ "http" ].
std::string One_Line(std::string text) {
  std::string line;
  for (char c : text) {
    if (c != '\n' && !(c == ' ' && !line.empty() && (line.back() == ' ' || line.back() == '{'))) {
      line.push_back(c);
    }
  }
  return line;
}

TEST(Api, PutFaultsReplacesTheStateOrSaysWhyNot) {
  struct Case {
    const char* body;
    const char* answer;  // the state, or the error's reason
  };
  // The state comes back in full form, so "silent" given without a number is answered as
  // "silent:70". Numbers are checked before they can wrap or be cut: 18446744073709551615, the
  // largest unsigned 64-bit value, and 50.5 are both refused. The long symbol has 33 bytes, one
  // over the bound. Members that narrow an HTTP fault are refused without http, even when a stream
  // fault is given.
  const Case cases[] = {
      {R"({})", "{}"},
      {R"({"http": "status:503", "kind": "V"})", R"({"http": "status:503", "kind": "V"})"},
      {R"({"http": "silent", "share": 50, "symbol": "EURUSD", "stream": "reset:5"})",
       R"({"http": "silent:70", "share": 50, "symbol": "EURUSD", "stream": "reset:5"})"},
      {R"({"http": "late:200:50", "every": 3})", R"({"http": "late:200:50", "every": 3})"},
      {R"({"stream": "stall:2"})", R"({"stream": "stall:2"})"},
      {R"({"http": "slow"})", "http takes a fault as --http-fault does"},
      {R"({"http": 503})", "http takes a fault as --http-fault does"},
      {R"({"stream": "reset"})", "stream takes a fault as --stream-fault does"},
      {R"({"http": "reset", "share": 0})", "share takes 1 to 100"},
      {R"({"http": "reset", "share": "50"})", "share takes 1 to 100"},
      {R"({"http": "reset", "share": 50.5})", "share takes 1 to 100"},
      {R"({"http": "reset", "every": 1000001})", "every takes 1 to 1000000"},
      {R"({"http": "reset", "every": 18446744073709551615})", "every takes 1 to 1000000"},
      {R"({"http": "reset", "kind": "VV"})", "kind takes the kind letter of a data path"},
      {R"({"http": "reset", "kind": "?"})", "kind takes the kind letter of a data path"},
      {R"({"http": "reset", "symbol": ""})", "symbol takes a text of 1 to 32 bytes"},
      {R"({"http": "reset", "symbol": "123456789012345678901234567890123"})",
       "symbol takes a text of 1 to 32 bytes"},
      {R"({"http": "reset", "share": 5, "every": 2})", "give only one of share and every"},
      {R"({"kind": "V"})", "share, every, kind and symbol are used only with http"},
      {R"({"every": 2, "stream": "reset:1"})",
       "share, every, kind and symbol are used only with http"},
      {R"({"htp": "reset"})", "unknown member htp"},
      {R"(["reset"])", "the body is not a JSON object"},
      {R"({"http": )", "the body is not JSON"},
  };
  for (const Case& c : cases) {
    Kept_Controls kept;
    const Answer put = kept.Ask("PUT", "/api/faults", c.body);
    // The table has no status because the answer text settles it. If a good body were refused, its
    // state would not be found after "error", and if a bad one were taken, its reason would not
    // equal the state.
    if (put.status == 200) {
      EXPECT_EQ(One_Line(put.body), c.answer) << c.body;
      // What GET answers is what PUT set.
      EXPECT_EQ(kept.Ask("GET", "/api/faults", "").body, put.body) << c.body;
    } else {
      EXPECT_EQ(put.status, 400) << c.body;
      // The reason must directly follow the opening quote of the error member, so it is matched
      // from its beginning, though more text may come after it.
      EXPECT_NE(put.body.find(std::string("\"error\": \"") + c.answer), std::string::npos)
          << c.body << ": " << put.body;
    }
  }
}

TEST(Api, ChangesTheServerThroughItsControls) {
  struct Case {
    const char* name;
    std::string method, target, body;
    std::map<std::string, std::string> headers;
    int status;
    const char* part;  // of the answer
  };
  const std::map<std::string, std::string> foreign = {{"origin", "http://rebound.example"}};
  // An outage without sides takes both, and its seconds run from 1 second's cases up to 3600, with
  // 3601 refused. Sides given as an empty list, twice or under another name are refused. The drop
  // works with an empty object or no body at all, but not with members. A charset after
  // application/json does not make the body another type.
  const Case cases[] = {
      {"clear faults", "DELETE", "/api/faults", "", {}, 200, "{}"},
      {"outage",
       "POST",
       "/api/outage",
       R"({"seconds": 3})",
       {},
       200,
       R"("sides": [ "http", "stream" ], "until": "2026-01-01T00:00:03.000Z")"},
      {"outage of one side",
       "POST",
       "/api/outage",
       R"({"seconds": 3600, "sides": ["stream"]})",
       {},
       200,
       R"("sides": [ "stream" ])"},
      {"outage too long", "POST", "/api/outage", R"({"seconds": 3601})", {}, 400, "seconds takes"},
      {"outage without seconds",
       "POST",
       "/api/outage",
       R"({"sides": ["http"]})",
       {},
       400,
       "seconds is needed"},
      {"outage of no side",
       "POST",
       "/api/outage",
       R"({"seconds": 1, "sides": []})",
       {},
       400,
       "sides takes"},
      {"outage of a side twice",
       "POST",
       "/api/outage",
       R"({"seconds": 1, "sides": ["http", "http"]})",
       {},
       400,
       "sides takes"},
      {"outage of another side",
       "POST",
       "/api/outage",
       R"({"seconds": 1, "sides": ["ftp"]})",
       {},
       400,
       "sides takes"},
      {"outage by GET", "GET", "/api/outage", "", {}, 405, "allowed methods: POST"},
      {"drop", "POST", "/api/streams/drop", "{}", {}, 200, R"("dropped": 3)"},
      {"drop without a body", "POST", "/api/streams/drop", "", {}, 200, R"("dropped": 3)"},
      {"drop with members",
       "POST",
       "/api/streams/drop",
       R"({"all": true})",
       {},
       400,
       "the drop takes no members"},
      {"faults by POST", "POST", "/api/faults", "{}", {}, 405, "allowed methods: GET, PUT, DELETE"},
      {"a body of text",
       "PUT",
       "/api/faults",
       "{}",
       {{"content-type", "text/plain"}},
       415,
       "a body must be application/json"},
      {"json with a charset",
       "PUT",
       "/api/faults",
       "{}",
       {{"content-type", "application/json; charset=utf-8"}},
       200,
       "{}"},
  };
  for (const Case& c : cases) {
    Kept_Controls kept;
    // A fault is already set when each case starts, so the "{}" answered to the DELETE, or to the
    // PUT of an empty object, shows that it was really removed.
    kept.faults.http.kind = Http_Fault_Kind::Reset;
    const Answer answer = kept.Ask(c.method, c.target, c.body, c.headers);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    EXPECT_NE(One_Line(answer.body).find(c.part), std::string::npos)
        << c.name << ": " << One_Line(answer.body);
  }
  // Each change from another origin is refused before it is made.
  for (const auto& [method, target, body] :
       {std::tuple{"PUT", "/api/faults", "{}"}, std::tuple{"DELETE", "/api/faults", ""},
        std::tuple{"POST", "/api/outage", R"({"seconds": 1})"},
        std::tuple{"POST", "/api/streams/drop", "{}"}}) {
    Kept_Controls kept;
    kept.faults.http.kind = Http_Fault_Kind::Reset;
    // Ask adds the server's own host to these headers, so the foreign origin alone can be what
    // brings the 403.
    EXPECT_EQ(kept.Ask(method, target, body, foreign).status, 403) << method << " " << target;
    // The status alone would not show the order of steps. If the API made the change first and
    // refused afterwards, the Reset would be gone or the outage running.
    EXPECT_EQ(kept.faults.http.kind, Http_Fault_Kind::Reset) << method << " " << target;
    EXPECT_FALSE(kept.outage.running) << method << " " << target;
  }
}

TEST(Api, RefusesASecondOutageAndShowsTheRunningOneInTheStatus) {
  Kept_Controls kept;
  kept.faults.stream.kind = Stream_Fault_Kind::Reset;
  kept.faults.stream.seconds = 5;
  // With only a stream fault set, the status has no http member among the faults, and with no
  // outage it writes null.
  EXPECT_NE(One_Line(kept.Ask("GET", "/api/status", "").body)
                .find(R"("faults": {"stream": "reset:5" }, "outage": null)"),
            std::string::npos);
  EXPECT_EQ(kept.Ask("POST", "/api/outage", R"({"seconds": 2, "sides": ["http"]})").status, 200);
  EXPECT_EQ(kept.Ask("POST", "/api/outage", R"({"seconds": 2})").status, 409);
  EXPECT_EQ(kept.outage_seconds, 2);
  // The time left is the end minus the current time. Ask passes the same instant each time, so the
  // full 2000 ms remain however long the test takes. The refused second request asked for both
  // sides, so seeing only http shows that the first outage still stands.
  EXPECT_NE(One_Line(kept.Ask("GET", "/api/status", "").body)
                .find(R"("outage": {"sides": [ "http" ], "remaining_ms": 2000 })"),
            std::string::npos)
      << kept.Ask("GET", "/api/status", "").body;
}

}  // namespace
