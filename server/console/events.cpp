#include "server/console/events.h"

#include <nlohmann/json.hpp>

#include "program_text/int_text.h"
#include "server/console/api.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Event_Text(const char* event, const Json& data) {
  return std::string("event: ") + event +
         "\ndata: " + data.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
}

}  // namespace

bool Read_Event_Request(const Http_Request& request, Journal& journal, Journal_Filter* filter,
                        std::string* reason) {
  // since takes at most INT64_MAX, so this marks it as not given.
  constexpr std::uint64_t not_given = UINT64_MAX;
  filter->since = not_given;
  if (!Read_Journal_Filter(request.query, filter, reason)) return false;
  const std::uint64_t newest = Newest_Id(journal);
  const auto last_event = request.headers.find("last-event-id");
  if (last_event != request.headers.end()) {
    long long id = 0;
    if (!Read_Int(last_event->second, Int_Form::Digits, 0, INT64_MAX, &id)) {
      *reason = "Last-Event-ID takes an entry's id";
      return false;
    }
    filter->since = static_cast<std::uint64_t>(id);
  } else if (filter->since == not_given) {
    filter->since = newest;
  }
  if (filter->since > newest) filter->since = newest;
  filter->limit = Journal_Entry_Limit;
  return true;
}

std::string Event_Stream_Head() {
  return std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + Event_Stream_Type +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
}

std::string Entry_Event_Text(const Journal_Entry& entry) {
  return "id: " + std::to_string(entry.id) + "\nevent: entry\ndata: " + Entry_Json_Line(entry) +
         "\n\n";
}

std::string Dropped_Event_Text(std::size_t count) {
  return Event_Text("dropped", Json{{"dropped", count}});
}

std::string Lagging_Event_Text(const std::string& reason, std::uint64_t last_id) {
  return Event_Text("lagging", Json{{"reason", reason}, {"last_id", last_id}});
}

std::string Keep_Alive_Text() { return ": keep-alive\n\n"; }
