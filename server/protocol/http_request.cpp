#include "server/protocol/http_request.h"

#include <utility>

#include "program_text/int_text.h"
#include "server/protocol/query_text.h"

namespace {

bool Is_Visible(char c) { return c > 0x20 && c < 0x7F; }

bool Is_Token(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!Is_Visible(c) || c == ':' || c == '(' || c == ')' || c == ',' || c == '"') return false;
  }
  return true;
}

int Hex_Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Percent_Decode(const std::string& text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out->push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = Hex_Value(text[i + 1]);
    const int low = Hex_Value(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// The line that begins at at: where its text ends, its line end left out,
// and where the next line begins. False when no line feed ends it.
bool Next_Line(const std::string& text, std::size_t at, std::size_t* end, std::size_t* next) {
  const std::size_t feed = text.find('\n', at);
  if (feed == std::string::npos) return false;
  *end = feed > at && text[feed - 1] == '\r' ? feed - 1 : feed;
  *next = feed + 1;
  return true;
}

// Where the request line begins, after the empty lines before it; npos when
// no line that is not empty has ended yet.
std::size_t Request_Line_Start(const std::string& head) {
  std::size_t at = 0, end = 0, next = 0;
  while (Next_Line(head, at, &end, &next)) {
    if (end > at) return at;
    at = next;
  }
  return std::string::npos;
}

// The origin form of an absolute "http://" target (its scheme in any case),
// or the target as it stands when it is not one. False for an absolute
// target of another scheme or without a host.
bool Origin_Form(const std::string& target, std::string* origin) {
  if (!target.empty() && target[0] == '/') {
    *origin = target;
    return true;
  }
  constexpr std::size_t scheme_size = 7;  // "http://"
  if (target.size() <= scheme_size || target.compare(4, 3, "://") != 0) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if ((target[i] | 0x20) != "http"[i]) return false;
  }
  const std::size_t path = target.find_first_of("/?", scheme_size);
  if (path == scheme_size) return false;
  if (path == std::string::npos) {
    *origin = "/";
  } else {
    *origin = target[path] == '/' ? target.substr(path) : "/" + target.substr(path);
  }
  return true;
}

bool Holds_Control(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::size_t Request_Head_Size(const std::string& input) {
  std::size_t at = Request_Line_Start(input), end = 0, next = 0;
  if (at == std::string::npos) return 0;
  while (Next_Line(input, at, &end, &next)) {
    if (end == at) return next;
    at = next;
  }
  return 0;
}

std::string Request_Line(const std::string& head) {
  const std::size_t at = Request_Line_Start(head);
  if (at == std::string::npos) return "";
  std::size_t end = 0, next = 0;
  Next_Line(head, at, &end, &next);
  return head.substr(at, end - at);
}

Request_Verdict Parse_Request_Head(const std::string& head, Http_Request* request) {
  std::size_t at = Request_Line_Start(head), end = 0, next = 0;
  if (at == std::string::npos) return Request_Verdict::Malformed;
  Next_Line(head, at, &end, &next);
  const std::string line = head.substr(at, end - at);
  const std::size_t first_space = line.find(' ');
  const std::size_t last_space = line.rfind(' ');
  if (first_space == std::string::npos || first_space == last_space) {
    return Request_Verdict::Malformed;
  }
  const std::string method = line.substr(0, first_space);
  const std::string target = line.substr(first_space + 1, last_space - first_space - 1);
  const std::string version = line.substr(last_space + 1);
  if (!Is_Token(method) || (version != "HTTP/1.0" && version != "HTTP/1.1")) {
    return Request_Verdict::Malformed;
  }
  for (char c : target) {
    if (!Is_Visible(c)) return Request_Verdict::Malformed;
  }
  std::string origin;
  if (!Origin_Form(target, &origin)) return Request_Verdict::Malformed;
  // Every header line up to the empty line needs a name and a colon.
  std::map<std::string, std::string> headers;
  for (at = next;; at = next) {
    if (!Next_Line(head, at, &end, &next)) return Request_Verdict::Malformed;
    if (end == at) break;
    const std::size_t colon = head.find(':', at);
    if (colon == std::string::npos || colon > end || !Is_Token(head.substr(at, colon - at))) {
      return Request_Verdict::Malformed;
    }
    std::string name = head.substr(at, colon - at);
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    std::string value = head.substr(colon + 1, end - colon - 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    headers.emplace(std::move(name), std::move(value));
  }
  request->method = method;
  request->headers = std::move(headers);
  const std::size_t question = origin.find('?');
  request->path = origin.substr(0, question);
  request->query = question == std::string::npos ? "" : origin.substr(question + 1);
  request->target = std::move(origin);
  return method == "GET" ? Request_Verdict::Good : Request_Verdict::Wrong_Method;
}

Body_Verdict Request_Body_Size(const Http_Request& request, std::size_t* size) {
  *size = 0;
  const auto length = request.headers.find("content-length");
  if (length == request.headers.end()) return Body_Verdict::Good;
  long long read = 0;
  // Any number of digits is read, so a huge length is too large, not bad.
  if (length->second.empty() ||
      length->second.find_first_not_of("0123456789") != std::string::npos) {
    return Body_Verdict::Bad_Length;
  }
  if (!Read_Int(length->second, Int_Form::Digits, 0, Request_Body_Limit, &read)) {
    return Body_Verdict::Too_Large;
  }
  *size = static_cast<std::size_t>(read);
  return Body_Verdict::Good;
}

Query_Verdict Decode_Query(const std::string& query, Query_Values* values, std::string* reason) {
  values->clear();
  Query_Verdict verdict = Query_Verdict::Good;
  std::size_t at = 0;
  while (at <= query.size() && !query.empty()) {
    std::size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    if (!pair.empty()) {
      const std::size_t equals = pair.find('=');
      std::string name, value;
      if (!Percent_Decode(pair.substr(0, equals), &name) ||
          (equals != std::string::npos && !Percent_Decode(pair.substr(equals + 1), &value))) {
        *reason = "malformed percent escape";
        return Query_Verdict::Broken_Escape;
      }
      if (verdict == Query_Verdict::Good && (Holds_Control(name) || Holds_Control(value))) {
        verdict = Query_Verdict::Control_Character;
        *reason = "control character in " + Shown_Bytes(name);
      }
      (*values)[name] = value;
    }
    at = end + 1;
  }
  return verdict;
}
