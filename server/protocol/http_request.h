// The HTTP side's reading of a request: the request line, the header lines
// and the query string. Pure functions over text, so every case of bad input
// can be tried without a socket.
#pragma once

#include <cstddef>
#include <map>
#include <string>

// The most bytes of a request head (request line and header lines, blank line
// included); a longer head is answered 431.
constexpr std::size_t Request_Head_Limit = 8192;

// The most bytes of a request body, which only the API reads.
constexpr std::size_t Request_Body_Limit = 4096;

enum class Request_Verdict {
  Good,
  Malformed,     // 400
  Wrong_Method,  // 405: a well-formed request other than GET
};

struct Http_Request {
  std::string method;
  // By name in lower case, the value without the blanks around it; of a
  // repeated name, the first.
  std::map<std::string, std::string> headers;
  std::string target;  // the query line: path, and "?" and query when given
  std::string path;
  std::string query;
  std::string body;  // as many bytes as Content-Length says
};

enum class Body_Verdict {
  Good,
  Bad_Length,  // 400: a Content-Length that is no decimal number
  Too_Large,   // 413: over Request_Body_Limit
};

// The size of the body that request's head announces in *size: its
// Content-Length, 0 without one.
Body_Verdict Request_Body_Size(const Http_Request& request, std::size_t* size);

// The bytes of the request head at the start of input, its empty line
// included, once that line has arrived; 0 until then. Lines end with "\r\n"
// or a bare "\n", mixed too, and empty lines before the request line are
// skipped, as clients may send some after an earlier request.
std::size_t Request_Head_Size(const std::string& input);

// The request line of a head, its line end left out: the first line that is
// not empty.
std::string Request_Line(const std::string& head);

// Reads a head that ends with the empty line. The target holds only visible
// ASCII and is a path beginning with "/", or an absolute "http://" URI whose
// host is not looked at (its path, "/" when it has none, is served); the
// version is HTTP/1.0 or HTTP/1.1; every header line has a name and a colon.
// A well-formed request of another method than GET is read whole too.
Request_Verdict Parse_Request_Head(const std::string& head, Http_Request* request);

using Query_Values = std::map<std::string, std::string>;

enum class Query_Verdict {
  Good,
  Broken_Escape,      // an escape that is not "%" and two hex digits
  Control_Character,  // a decoded name or value holds a byte below 0x20 or 0x7F
};

// Splits a query string on "&" and "=" and decodes percent escapes ("+" stays
// a plus sign). Unless Good, reason says what is wrong, naming the field of a
// control character (its own bytes outside visible ASCII written \xNN). A
// broken escape wins over a control character, since no query with one is
// served at all; values are filled either way but for a broken escape.
Query_Verdict Decode_Query(const std::string& query, Query_Values* values, std::string* reason);
