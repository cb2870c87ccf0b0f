// The request head and the query line, as the server reads them from a
// client, without a socket.
#include <gtest/gtest.h>

#include <string>

#include "server/protocol/http_request.h"

namespace {

// Checks, on plain strings, the steps by which a request is taken from a client's bytes: finding
// where the head ends, splitting it into method, path, query and headers, decoding the query's
// fields, and working out how long a body follows. Each step gives a verdict or a size, so the
// tables pair an input with the verdict and, where it matters, the values or the reason that go
// with it. Every test hands its input straight to one function, so none depends on an earlier step
// having run.
TEST(RequestHead, ReadsGoodRequestsAndRefusesBadOnes) {
  struct Case {
    std::string head;
    Request_Verdict verdict;
    // Left empty for refused heads, where they are not compared.
    std::string path, query;
  };
  // A well-formed POST is Wrong_Method, not Malformed, so the two refusals can be answered
  // differently. HTTP/1.0 and 1.1 are taken, 2.0 is not, and a request line without a version is
  // malformed.
  const Case cases[] = {
      {"GET /mt5/orvantaq.php?symbol=EURUSD HTTP/1.0\r\nHost: x\r\n\r\n", Request_Verdict::Good,
       "/mt5/orvantaq.php", "symbol=EURUSD"},
      {"GET /a HTTP/1.1\r\n\r\n", Request_Verdict::Good, "/a", ""},
      {"POST /a HTTP/1.0\r\n\r\n", Request_Verdict::Wrong_Method, "", ""},
      {"GET /a\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET /a HTTP/2.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET a HTTP/1.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET /a b HTTP/1.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET /a HTTP/1.0\r\nno colon here\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {std::string("GET /a\x01 HTTP/1.0\r\n\r\n"), Request_Verdict::Malformed, "", ""},
      // Bare line feeds, mixed with CRLF too, and empty lines before the
      // request line.
      {"GET /a?b=1 HTTP/1.0\n\n", Request_Verdict::Good, "/a", "b=1"},
      {"GET /a HTTP/1.0\nHost: x\r\n\n", Request_Verdict::Good, "/a", ""},
      {"\r\n\nGET /a HTTP/1.0\r\n\r\n", Request_Verdict::Good, "/a", ""},
      {"GET /a HTTP/1.0\r\r\n\r\n", Request_Verdict::Malformed, "", ""},
      // An absolute URI is served by its path, whatever its host.
      {"GET http://127.0.0.1:80/mt5/orvantaq.php?symbol=EURUSD HTTP/1.0\r\n\r\n",
       Request_Verdict::Good, "/mt5/orvantaq.php", "symbol=EURUSD"},
      {"GET HTTP://Example.org/a HTTP/1.1\r\n\r\n", Request_Verdict::Good, "/a", ""},
      {"GET http://localhost HTTP/1.0\r\n\r\n", Request_Verdict::Good, "/", ""},
      {"GET http://localhost?b=1 HTTP/1.0\r\n\r\n", Request_Verdict::Good, "/", "b=1"},
      {"GET http:///a HTTP/1.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET http:// HTTP/1.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET https://localhost/a HTTP/1.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET ftp://localhost/a HTTP/1.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
      {"GET http:/a HTTP/1.0\r\n\r\n", Request_Verdict::Malformed, "", ""},
  };
  for (const Case& c : cases) {
    Http_Request request;
    EXPECT_EQ(Parse_Request_Head(c.head, &request), c.verdict) << c.head;
    if (c.verdict != Request_Verdict::Good) continue;
    EXPECT_EQ(request.path, c.path) << c.head;
    EXPECT_EQ(request.query, c.query) << c.head;
    EXPECT_EQ(request.target, c.query.empty() ? c.path : c.path + "?" + c.query) << c.head;
  }
}

TEST(RequestHead, KeepsTheMethodAndTheHeadersOfAnyMethod) {
  Http_Request request;
  // A refused method still leaves the request filled in, so a caller can handle other methods
  // itself. Header names are lowercased, the spaces around a value are taken off, and of two Host
  // lines the first is kept.
  ASSERT_EQ(Parse_Request_Head("DELETE /api/journal HTTP/1.1\r\nHOST:  localhost:80 \r\n"
                               "Origin: http://a\r\nhost: second\r\n\r\n",
                               &request),
            Request_Verdict::Wrong_Method);
  EXPECT_EQ(request.method, "DELETE");
  EXPECT_EQ(request.path, "/api/journal");
  const std::map<std::string, std::string> headers = {{"host", "localhost:80"},
                                                      {"origin", "http://a"}};
  EXPECT_EQ(request.headers, headers);
}

TEST(RequestHead, EndsAtTheFirstEmptyLineAfterTheRequestLine) {
  struct Case {
    std::string input;
    std::size_t size;  // 0: not whole yet
    std::string line;
  };
  // The size counts everything up to and including the empty line, also empty lines before the
  // request line. In the first case that is 14 bytes of request line, 2 of line end, 7 of Host, 2
  // of line end and 2 for the empty line, 27 in all; the bytes of "rest" are not counted.
  const Case cases[] = {
      {"GET / HTTP/1.0\r\nHost: x\r\n\r\nrest", 27, "GET / HTTP/1.0"},
      {"GET / HTTP/1.0\n\nrest", 16, "GET / HTTP/1.0"},
      {"GET / HTTP/1.0\r\nHost: x\n\r\n", 26, "GET / HTTP/1.0"},
      {"\r\n\nGET / HTTP/1.0\n\n", 19, "GET / HTTP/1.0"},
      {"GET / HTTP/1.0\r\nHost: x\r\n", 0, "GET / HTTP/1.0"},
      {"GET / HTTP/1.0\r\n\r", 0, "GET / HTTP/1.0"},
      {"\r\n\r\n", 0, ""},
      {"GET / HTTP/1.0", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Request_Head_Size(c.input), c.size) << c.input;
    // The request line can be read before the head is whole, but only once its own line end has
    // come: without one the result is empty.
    EXPECT_EQ(Request_Line(c.input), c.line) << c.input;
  }
}

TEST(RequestHead, DecodesTheLibrarysEncodingAndRefusesBrokenEscapesAndControlCharacters) {
  Query_Values values;
  std::string reason;
  // Only percent escapes are decoded. A plus sign stays a plus sign, unlike in form encoding, and
  // %E9 becomes the single byte E9 with no check for UTF-8.
  ASSERT_EQ(Decode_Query("symbol=EUR%2FUSD&usertime=2026%2E12%2E01%2000%3A00&company=A+B%E9",
                         &values, &reason),
            Query_Verdict::Good);
  EXPECT_EQ(values["symbol"], "EUR/USD");
  EXPECT_EQ(values["usertime"], "2026.12.01 00:00");
  EXPECT_EQ(values["company"], "A+B\xE9");
  struct Case {
    const char* query;
    Query_Verdict verdict;
    const char* reason;
  };
  // A broken escape anywhere outweighs a control character, even one in an earlier field, as the
  // last case shows. A control character in a field's name is written as an escape in the reason,
  // so the reason itself stays printable.
  const Case cases[] = {
      {"a=%4", Query_Verdict::Broken_Escape, "malformed percent escape"},
      {"a=%zz", Query_Verdict::Broken_Escape, "malformed percent escape"},
      {"a=%", Query_Verdict::Broken_Escape, "malformed percent escape"},
      {"%G1=b", Query_Verdict::Broken_Escape, "malformed percent escape"},
      {"symbol=EUR%00USD", Query_Verdict::Control_Character, "control character in symbol"},
      {"a=1&symbol=EUR%0A", Query_Verdict::Control_Character, "control character in symbol"},
      {"company=%7F&symbol=%09", Query_Verdict::Control_Character, "control character in company"},
      {"ab%0D=1", Query_Verdict::Control_Character, "control character in ab\\x0D"},
      {"symbol=%0A&a=%zz", Query_Verdict::Broken_Escape, "malformed percent escape"},
  };
  for (const Case& c : cases) {
    // The same string serves each case, so it is emptied to keep an earlier reason from passing
    // for this one.
    reason.clear();
    EXPECT_EQ(Decode_Query(c.query, &values, &reason), c.verdict) << c.query;
    EXPECT_EQ(reason, c.reason) << c.query;
  }
}

TEST(RequestHead, AnnouncesABodyOfContentLengthBytesWithinItsLimit) {
  struct Case {
    const char* length;  // nullptr: no Content-Length
    Body_Verdict verdict;
    std::size_t size;
  };
  // 4096 is the largest length taken. A number too long for 64 bits is Too_Large rather than
  // wrapping round to a small one, while an empty text, a sign, a trailing space or a hex prefix
  // is Bad_Length.
  const Case cases[] = {
      {nullptr, Body_Verdict::Good, 0},     {"0", Body_Verdict::Good, 0},
      {"37", Body_Verdict::Good, 37},       {"4096", Body_Verdict::Good, 4096},
      {"4097", Body_Verdict::Too_Large, 0}, {"99999999999999999999999", Body_Verdict::Too_Large, 0},
      {"", Body_Verdict::Bad_Length, 0},    {"-1", Body_Verdict::Bad_Length, 0},
      {"12 ", Body_Verdict::Bad_Length, 0}, {"0x10", Body_Verdict::Bad_Length, 0},
  };
  for (const Case& c : cases) {
    Http_Request request;
    // The name is in lower case, the form in which the head's parser stores it.
    if (c.length != nullptr) request.headers["content-length"] = c.length;
    // Starts at a value no case expects, so a refusal must set the size to 0 and not just leave it
    // alone.
    std::size_t size = 99;
    EXPECT_EQ(Request_Body_Size(request, &size), c.verdict) << (c.length ? c.length : "none");
    EXPECT_EQ(size, c.size) << (c.length ? c.length : "none");
  }
}

}  // namespace
