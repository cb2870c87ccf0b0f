#include "server/protocol/http_request.h"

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

bool Holds_Control(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

Request_Verdict Parse_Request_Head(const std::string& head, Http_Request* request) {
  std::size_t line_end = head.find("\r\n");
  if (line_end == std::string::npos) return Request_Verdict::Malformed;
  const std::string line = head.substr(0, line_end);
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
  if (target.empty() || target[0] != '/') return Request_Verdict::Malformed;
  for (char c : target) {
    if (!Is_Visible(c)) return Request_Verdict::Malformed;
  }
  // Every header line up to the blank line needs a name and a colon.
  std::size_t at = line_end + 2;
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    if (end == std::string::npos) return Request_Verdict::Malformed;
    if (end == at) break;
    const std::size_t colon = head.find(':', at);
    if (colon == std::string::npos || colon > end || !Is_Token(head.substr(at, colon - at))) {
      return Request_Verdict::Malformed;
    }
    at = end + 2;
  }
  if (method != "GET") return Request_Verdict::Wrong_Method;
  const std::size_t question = target.find('?');
  request->target = target;
  request->path = target.substr(0, question);
  request->query = question == std::string::npos ? "" : target.substr(question + 1);
  return Request_Verdict::Good;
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
