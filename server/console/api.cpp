/*
 * Decides what a console request gets: Api_Answer takes it through a chain of checks and then
 * hands it to the handler of its path. The journal handlers and the status build a Json value from
 * the journal and the server's facts, and Json_Answer turns it into an Answer; refusals with a
 * reason take the same road through Error_Answer. No state is kept here between requests: journal,
 * facts and time come in as arguments, and changes go out by clearing the journal or through the
 * controls held in the facts.
 */
#include "server/console/api.h"

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "program_text/int_text.h"
#include "server/console/api_json.h"
#include "server/console/chart_answer.h"
#include "server/console/control_api.h"
#include "server/console/events.h"
#include "server/console/page.h"
#include "server/market/civil_time.h"
#include "server/protocol/query_text.h"

namespace {

constexpr const char* Json_Type = "application/json";
constexpr const char* Har_Version = "1.2";

// JSON's text of value: bytes that are no UTF-8 are replaced, not refused,
// since a client's query may hold any.
std::string Json_Text(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

Answer Json_Answer(int status, const Json& value) {
  Answer answer{status, Json_Text(value)};
  answer.content_type = Json_Type;
  return answer;
}

Answer Error_Answer(int status, const std::string& reason) {
  return Json_Answer(status, Json{{"error", reason}});
}

// The text in extra_headers needs its own CRLF at the end of each header, as a further header
// would otherwise run into it.
Answer Wrong_Method(const char* allowed) {
  Answer answer = Error_Answer(405, std::string("allowed methods: ") + allowed);
  answer.extra_headers = std::string("Allow: ") + allowed + "\r\n";
  return answer;
}

namespace {

// An absent header reads as an empty text, so Api_Answer treats a request without Authorization
// like one with a wrong token.
std::string Header(const Http_Request& request, const char* name) {
  const auto found = request.headers.find(name);
  return found == request.headers.end() ? "" : found->second;
}

// The Host values this server answers to: its listening address or
// localhost, with its port (which a client may leave out on port 80).
bool Own_Host(const std::string& host, const Console_Facts& facts) {
  const std::string port = ":" + std::to_string(facts.http_port);
  // An IPv6 address stands in brackets in a Host header.
  const std::string address =
      facts.address.find(':') == std::string::npos ? facts.address : "[" + facts.address + "]";
  // The whole value must match. Listening on ::1 with port 8080, "[::1]:8080" and "localhost:8080"
  // pass, while "localhost" alone passes only when the port is 80.
  for (const std::string& name : {address, std::string("localhost")}) {
    if (host == name + port || (facts.http_port == 80 && host == name)) return true;
  }
  return false;
}

bool Own_Origin(const std::string& origin, const Console_Facts& facts) {
  return origin.rfind("http://", 0) == 0 && Own_Host(origin.substr(7), facts);
}

// Compares every byte whatever the first difference, so the time an answer
// takes does not tell how much of a guessed token was right.
bool Same_Token(const std::string& given, const std::string& token) {
  // Unequal lengths set the flag at the start, yet the loop still runs over all of given, with the
  // index wrapping round in token. The modulo needs a token that is not empty; the caller's
  // "Bearer " prefix sees to that.
  unsigned char differs = given.size() == token.size() ? 0 : 1;
  for (std::size_t i = 0; i < given.size(); ++i) {
    differs |= static_cast<unsigned char>(given[i] ^ token[i % token.size()]);
  }
  return differs == 0;
}

}  // namespace

std::string Utc_Text(std::int64_t ms) {
  // Rounding down, not towards zero, keeps in_day between 0 and 86399999 for times before 1970
  // too: -1 gives day -1 and 86399999, which is written as 23:59:59.999 of 1969-12-31.
  const std::int64_t day = Floor_Div(ms, 86400000);
  const std::int64_t in_day = ms - day * 86400000;
  const Civil_Date date = Civil_From_Days(day);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<int>(in_day / 3600000), static_cast<int>(in_day / 60000 % 60),
                static_cast<int>(in_day / 1000 % 60), static_cast<int>(in_day % 1000));
  return text;
}

namespace {

// Built member by member, in the order shown: an entry's text is made for
// every entry an event stream sends.
Json Entry_Json(const Journal_Entry& entry) {
  Json json = Json::object();
  json["id"] = entry.id;
  json["kind"] = entry.kind == Journal_Kind::Http ? "http" : "stream";
  json["client"] = entry.client_address;
  json["client_port"] = entry.client_port;
  // The two kinds of entry share only the members above. An HTTP entry returns from inside this
  // block, so what follows it is for stream entries alone.
  if (entry.kind == Journal_Kind::Http) {
    json["arrived"] = Utc_Text(entry.arrived_ms);
    json["answered"] = Utc_Text(entry.answered_ms);
    json["method"] = entry.method;
    json["path"] = entry.path;
    json["kind_letter"] = entry.kind_letter == 0 ? "" : std::string(1, entry.kind_letter);
    json["data_kind"] = entry.data_kind;
    // The reference points into json, whose ordered members lie in a vector: adding another member
    // may move them. Fill query before the next member is added, and do not use it afterwards.
    Json& query = json["query"] = Json::object();
    for (const auto& [name, value] : entry.query) query[name] = value;
    json["status"] = entry.status;
    json["body_bytes"] = entry.body_bytes;
    json["duration_ms"] = entry.answered_ms - entry.arrived_ms;
    json["fault"] = entry.fault;
    json["sent"] = entry.sent;
    json["body_head"] = entry.body_head;
    // The members not_sent and reason are left out when they do not apply, so a reader has to test
    // for their presence.
    if (!entry.sent) json["not_sent"] = entry.not_sent;
    if (!entry.reason.empty()) json["reason"] = entry.reason;
    return json;
  }
  json["time"] = Utc_Text(entry.answered_ms);
  json["event"] = entry.event;
  if (entry.event == "disconnect") json["reason"] = entry.reason;
  if (entry.event == "fault") json["fault"] = entry.fault;
  if (entry.event == "subscribe") {
    json["key"] = entry.key;
    json["symbol"] = entry.symbol;
    json["line_kind"] = entry.line_kind;
    json["timeframe"] = entry.timeframe;
    json["lines_sent"] = entry.lines_sent;
    json["lines_dropped"] = entry.lines_dropped;
    json["last_line"] = entry.last_line;
    // A time of 0 stands for no line sent yet and is written as an empty text, not as 1970.
    json["last_line_time"] = entry.last_line_ms == 0 ? "" : Utc_Text(entry.last_line_ms);
  }
  return json;
}

// Reads the journal's filter from the query; false with the reason when a
// field is unknown or its value is not one the field takes.
bool Read_Filter(const std::string& query, Journal_Filter* filter, std::string* reason) {
  // Fields are written to filter as they are read, so after a false return it may hold some of
  // them. The callers here drop it then.
  Query_Values values;
  if (Decode_Query(query, &values, reason) != Query_Verdict::Good) return false;
  for (const auto& [name, value] : values) {
    long long number = 0;
    if (name == "since") {
      if (!Read_Int(value, Int_Form::Digits, 0, INT64_MAX, &number)) {
        *reason = "since takes an entry's id";
        return false;
      }
      filter->since = static_cast<std::uint64_t>(number);
    } else if (name == "limit") {
      // The lower bound is 1, so a limit of 0 is refused and does not mean "no limit".
      if (!Read_Int(value, Int_Form::Digits, 1, Journal_Entry_Limit, &number)) {
        *reason = "limit takes 1 to " + std::to_string(Journal_Entry_Limit);
        return false;
      }
      filter->limit = static_cast<std::size_t>(number);
    } else if (name == "kind") {
      // An empty kind is taken as well. Key and symbol below take any text, so one that matches
      // nothing is no error here.
      if (value != "" && value != "http" && value != "stream") {
        *reason = "kind takes http or stream";
        return false;
      }
      filter->kind = value;
    } else if (name == "key") {
      filter->key = value;
    } else if (name == "symbol") {
      filter->symbol = value;
    } else {
      *reason = "unknown field " + Shown_Bytes(name, 32);
      return false;
    }
  }
  return true;
}

Answer Status_Answer(const Console_Facts& facts, Journal& journal, std::int64_t now_ms) {
  // Totals and holdings come from two calls, so with requests arriving in between they need not
  // describe the same moment.
  const Journal_Totals totals = Read_Totals(journal);
  const Journal_Held held = Read_Held(journal);
  Json source = {{"kind", facts.source}};
  if (!facts.folder.empty()) source["folder"] = facts.folder;
  if (!facts.upstream.empty()) source["upstream"] = facts.upstream;
  Json counts = Json::object();
  for (const auto& [name, count] : totals.by_kind_and_status) counts[name] = count;
  // A braced list whose items are all pairs beginning with a string becomes a JSON object, not an
  // array; an item of another shape would turn the whole into an array. The uptime is in whole
  // seconds: 1999 ms gives 1.
  return Json_Answer(200, Json{{"version", facts.version},
                               {"platform", facts.platform},
                               {"address", facts.address},
                               {"http_port", facts.http_port},
                               {"stream_port", facts.stream_port},
                               {"source", source},
                               {"calendar", facts.calendar},
                               {"uptime_s", (now_ms - facts.started_ms) / 1000},
                               {"requests", counts},
                               {"connections", totals.connections},
                               {"subscriptions", totals.subscriptions},
                               {"lines_sent", totals.lines_sent},
                               {"journal",
                                {{"entries", held.entries},
                                 {"bytes", held.bytes},
                                 {"dropped", held.dropped},
                                 {"entry_limit", journal.entry_limit},
                                 {"byte_limit", journal.byte_limit}}},
                               {"faults", Faults_Json(facts.controls.faults())},
                               {"outage", Outage_Json(facts.controls.outage(), now_ms)}});
}

Answer Journal_Answer(const Http_Request& request, Journal& journal) {
  Journal_Filter filter;
  std::string reason;
  if (!Read_Filter(request.query, &filter, &reason)) return Error_Answer(400, reason);
  // The reading is a result of its own, and dropped is taken from it and not from a second call,
  // so the two belong together.
  const Journal_Reading reading = Read_Journal(journal, filter);
  Json entries = Json::array();
  for (const Journal_Entry& entry : reading.entries) entries.push_back(Entry_Json(entry));
  return Json_Answer(200, Json{{"entries", entries}, {"dropped", reading.dropped}});
}

Json Har_Headers(const Header_List& headers) {
  // Starting from an array and not from a null value makes an empty header list come out as [],
  // which HAR requires.
  Json list = Json::array();
  for (const auto& [name, value] : headers) list.push_back({{"name", name}, {"value", value}});
  return list;
}

// Takes an HTTP entry; Har_Answer's filter keeps stream entries, which have no request or response
// to show, away from it.
Json Har_Entry(const Journal_Entry& entry, const Console_Facts& facts) {
  Json query = Json::array();
  for (const auto& [name, value] : entry.query) {
    query.push_back({{"name", name}, {"value", value}});
  }
  const Json none = Json::array();
  const std::int64_t time = entry.answered_ms - entry.arrived_ms;
  // An answer that was not sent gets status 0, the cause as its statusText and a bodySize of -1,
  // while content still gives the size of the body that was made. In HAR, -1 means that a size is
  // not known. The whole duration is put under wait because the timings must add up to time: 5 ms
  // is 0 + 5 + 0.
  return {
      {"startedDateTime", Utc_Text(entry.arrived_ms)},
      {"time", time},
      {"request",
       {{"method", entry.method},
        {"url", "http://" + facts.address + ":" + std::to_string(facts.http_port) + entry.target},
        {"httpVersion", "HTTP/1.0"},
        {"headers", Har_Headers(entry.request_headers)},
        {"queryString", query},
        {"cookies", none},
        {"headersSize", -1},
        {"bodySize", 0}}},
      {"response",
       {{"status", entry.sent ? entry.status : 0},
        {"statusText", entry.sent ? std::string(Reason_Phrase(entry.status)) : entry.not_sent},
        {"httpVersion", "HTTP/1.0"},
        {"headers", Har_Headers(entry.response_headers)},
        {"cookies", none},
        {"content", {{"size", entry.body_bytes}, {"mimeType", entry.content_type}}},
        {"redirectURL", ""},
        {"headersSize", -1},
        {"bodySize", entry.sent ? static_cast<long long>(entry.body_bytes) : -1}}},
      {"cache", Json::object()},
      {"timings", {{"send", 0}, {"wait", time}, {"receive", 0}}}};
}

Answer Har_Answer(const Console_Facts& facts, Journal& journal) {
  Journal_Filter filter;
  // The export takes no fields from the request's query: apart from the kind, the filter keeps its
  // defaults.
  filter.kind = "http";
  const Journal_Reading reading = Read_Journal(journal, filter);
  Json entries = Json::array();
  for (const Journal_Entry& entry : reading.entries) entries.push_back(Har_Entry(entry, facts));
  return Json_Answer(200,
                     Json{{"log",
                           {{"version", Har_Version},
                            {"creator", {{"name", "orvanta-server"}, {"version", facts.version}}},
                            {"entries", entries}}}});
}

}  // namespace

// The slash in the prefix keeps a path such as "/apis" out, which a bare "/api" prefix would let
// in.
bool Is_Api_Path(const std::string& path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

// The flag matters only for a browser's request of the page. API and page paths count as the
// console's even when it is off, so that Api_Answer gives them its 404.
bool Is_Console_Request(const Http_Request& request, bool enabled) {
  return Is_Api_Path(request.path) || Is_Console_Path(request.path) ||
         (enabled && Wants_Page(request));
}

bool Is_Loopback_Address(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "localhost" || address == "::1";
}

bool Console_Enabled(bool console, const std::string& address, const std::string& token) {
  return console && (Is_Loopback_Address(address) || !token.empty());
}

// The first check that fails gives the answer, so their order decides which status a request with
// several faults gets. The handlers below count on all of them having passed and do not repeat
// them; a new path belongs after the last check.
Answer Api_Answer(const Http_Request& request, const Console_Facts& facts, Journal& journal,
                  std::int64_t now_ms) {
  if (!facts.enabled) return {404, "unknown path\n"};
  if (!Own_Host(Header(request, "host"), facts)) {
    return Error_Answer(403, "the Host header names another server");
  }
  // The page's files hold nothing of the server's, and a browser that opens
  // a page cannot send a token: the page asks for it when the API does.
  if (Is_Console_Path(request.path) || request.path == "/") {
    if (request.method != "GET") return Wrong_Method("GET");
    return Page_Answer(request.path);
  }
  if (!facts.token.empty() &&
      !Same_Token(Header(request, "authorization"), "Bearer " + facts.token)) {
    Answer answer = Error_Answer(401, "the API asks for its token");
    answer.extra_headers = "WWW-Authenticate: Bearer\r\n";
    return answer;
  }
  // Browsers send Origin with such changes, while many other clients send none, so a request
  // without it passes. HEAD passes here as a reading method, but each path below answers it with
  // 405.
  const bool changes = request.method != "GET" && request.method != "HEAD";
  const auto origin = request.headers.find("origin");
  if (changes && origin != request.headers.end() && !Own_Origin(origin->second, facts)) {
    return Error_Answer(403, "a change from another origin");
  }
  const std::string type = Header(request, "content-type");
  // Cuts off parameters: "application/json; charset=utf-8" is compared as "application/json".
  // Without a semicolon, find gives npos and substr takes the whole value. A body without a type
  // is refused as well.
  if (!request.body.empty() && type.substr(0, type.find(';')) != Json_Type) {
    return Error_Answer(415, "a body must be application/json");
  }
  if (request.path == "/api/status") {
    if (request.method != "GET") return Wrong_Method("GET");
    return Status_Answer(facts, journal, now_ms);
  }
  if (request.path == "/api/journal") {
    if (request.method == "DELETE") {
      Clear_Journal(journal);
      return Json_Answer(200, Json{{"cleared", true}});
    }
    if (request.method != "GET") return Wrong_Method("GET, DELETE");
    return Journal_Answer(request, journal);
  }
  if (request.path == "/api/journal.har") {
    if (request.method != "GET") return Wrong_Method("GET");
    return Har_Answer(facts, journal);
  }
  if (request.path == "/api/chart.svg") {
    if (request.method != "GET") return Wrong_Method("GET");
    Answer chart = Chart_Answer(request, facts, now_ms);
    // A refused chart comes back as bare text; it is wrapped as a JSON error here with its status
    // kept.
    return chart.status == 200 ? chart : Error_Answer(chart.status, chart.body);
  }
  if (request.path == "/api/events") {
    if (request.method != "GET") return Wrong_Method("GET");
    Journal_Filter filter;
    std::string reason;
    // The filter is read just to refuse a bad query with 400 before a stream begins; its value is
    // dropped on return.
    if (!Read_Event_Request(request, journal, &filter, &reason)) return Error_Answer(400, reason);
    Answer answer;
    answer.content_type = Event_Stream_Type;
    return answer;
  }
  // These three check the method themselves, and they get the controls alone, not the journal.
  if (request.path == "/api/faults") return Faults_Answer(request, facts.controls);
  if (request.path == "/api/outage") return Outage_Answer(request, facts.controls);
  if (request.path == "/api/streams/drop") return Drop_Answer(request, facts.controls);
  return Error_Answer(404, "no such API path");
}

// An indent of -1 writes no line breaks, and those inside strings are escaped, so the text stays
// on one line whatever the entry holds.
std::string Entry_Json_Line(const Journal_Entry& entry) {
  return Entry_Json(entry).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Read_Filter is local to this file; this gives other files the same rules, so that the two cannot
// drift apart.
bool Read_Journal_Filter(const std::string& query, Journal_Filter* filter, std::string* reason) {
  return Read_Filter(query, filter, reason);
}
