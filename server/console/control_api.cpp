/*
 * Turns the bodies of the fault, outage and stream-drop requests into calls of the server's
 * controls, and the state of those controls back into JSON. Each handler checks the method, then
 * reads the whole body, and calls a control that changes something only once everything in it has
 * been accepted, so a refused request leaves the server as it was. Reading helpers report failure
 * as false with a reason, which the handlers send as a 400.
 */
#include "server/console/control_api.h"

#include <algorithm>

#include "server/protocol/query_text.h"
#include "server/sources/kind_answers.h"

namespace {

// Reads body as a JSON object, without exceptions.
bool Read_Object(const std::string& body, Json* json, std::string* reason) {
  *json = Json::parse(body, nullptr, false);
  // With exceptions off, a failed parse shows itself only as a discarded value, so this test has
  // to come before json is used.
  if (json->is_discarded()) {
    *reason = "the body is not JSON";
    return false;
  }
  if (!json->is_object()) {
    *reason = "the body is not a JSON object";
    return false;
  }
  return true;
}

// Takes JSON integers alone: 5.0 and "5" are refused. number is written only on success, and most
// must fit an int because of the cast below.
bool Read_Number(const Json& value, long long least, long long most, int* number) {
  if (!value.is_number_integer()) return false;
  // An unsigned value past what long long holds comes out negative here.
  const auto read = value.get<long long>();
  if (read < least || read > most) return false;
  *number = static_cast<int>(read);
  return true;
}

// A member that is accepted returns from its branch. Each other way through sets the reason and
// falls to the one return false at the end, so a new branch must do the same.
bool Read_Member(const std::string& name, const Json& value, Fault_State* state,
                 std::string* reason) {
  const bool text = value.is_string();
  // A value that is no string leaves given empty, which the length tests of kind and symbol
  // refuse; http and stream test text themselves.
  const std::string given = text ? value.get<std::string>() : "";
  if (name == "http") {
    if (text && Parse_Http_Fault(given, &state->http)) return true;
    *reason =
        "http takes a fault as --http-fault does: late:MS[:JITTER_MS], empty, reset, "
        "silent[:SECONDS] or status:CODE";
  } else if (name == "share") {
    if (Read_Number(value, 1, 100, &state->share)) return true;
    *reason = "share takes 1 to 100";
  } else if (name == "every") {
    if (Read_Number(value, 1, Fault_Every_High, &state->every)) return true;
    *reason = "every takes 1 to " + std::to_string(Fault_Every_High);
  } else if (name == "kind") {
    if (given.size() == 1 && !Kind_Name(given[0]).empty()) {
      state->kind = given[0];
      return true;
    }
    *reason = "kind takes the kind letter of a data path";
  } else if (name == "symbol") {
    if (!given.empty() && given.size() <= Fault_Symbol_Limit) {
      state->symbol = given;
      return true;
    }
    *reason = "symbol takes a text of 1 to " + std::to_string(Fault_Symbol_Limit) + " bytes";
  } else if (name == "stream") {
    if (text && Parse_Stream_Fault(given, &state->stream)) return true;
    *reason =
        "stream takes a fault as --stream-fault does: reset:SECONDS, stall:SECONDS, "
        "garbage:SECONDS or long:SECONDS";
  } else {
    *reason = "unknown member " + Shown_Bytes(name, 32);
  }
  return false;
}

Json Sides_Json(bool http, bool stream) {
  Json sides = Json::array();
  if (http) sides.push_back("http");
  if (stream) sides.push_back("stream");
  return sides;
}

}  // namespace

// Members at their unset value are left out, so a state without faults gives {}.
Json Faults_Json(const Fault_State& state) {
  Json json = Json::object();
  if (state.http.kind != Http_Fault_Kind::None) json["http"] = Http_Fault_Text(state.http);
  if (state.share > 0) json["share"] = state.share;
  if (state.every > 0) json["every"] = state.every;
  if (state.kind != 0) json["kind"] = std::string(1, state.kind);
  if (!state.symbol.empty()) json["symbol"] = state.symbol;
  if (state.stream.kind != Stream_Fault_Kind::None) {
    json["stream"] = Stream_Fault_Text(state.stream);
  }
  return json;
}

bool Read_Faults(const std::string& body, Fault_State* state, std::string* reason) {
  Json json;
  if (!Read_Object(body, &json, reason)) return false;
  // Members are gathered in a fresh state and copied out at the end. A bad member thus changes
  // nothing for the caller, and one that is not given falls back to its default instead of keeping
  // its former value.
  Fault_State read;
  for (const auto& member : json.items()) {
    if (!Read_Member(member.key(), member.value(), &read, reason)) return false;
  }
  // The rules of the flags: one way of choosing, and aims only for a fault.
  if (read.share > 0 && read.every > 0) {
    *reason = "give only one of share and every";
    return false;
  }
  // {"share": 10} alone is refused, and so is share with nothing but a stream fault, since these
  // members choose among HTTP answers.
  if ((read.share > 0 || read.every > 0 || read.kind != 0 || !read.symbol.empty()) &&
      read.http.kind == Http_Fault_Kind::None) {
    *reason = "share, every, kind and symbol are used only with http";
    return false;
  }
  *state = read;
  return true;
}

Json Outage_Json(const Outage_View& outage, std::int64_t now_ms) {
  if (!outage.running) return nullptr;
  // The time left stops at 0 when now_ms is already past the end while the outage still counts as
  // running.
  return Json{{"sides", Sides_Json(outage.http, outage.stream)},
              {"remaining_ms", std::max<std::int64_t>(0, outage.until_ms - now_ms)}};
}

Answer Faults_Answer(const Http_Request& request, const Console_Controls& controls) {
  if (request.method == "GET") return Json_Answer(200, Faults_Json(controls.faults()));
  if (request.method == "DELETE") {
    controls.set_faults(Fault_State{});
    return Json_Answer(200, Json::object());
  }
  if (request.method != "PUT") return Wrong_Method("GET, PUT, DELETE");
  Fault_State state;
  std::string reason;
  if (!Read_Faults(request.body, &state, &reason)) return Error_Answer(400, reason);
  // Replaces the whole state: a PUT with only a stream fault also ends an HTTP fault that was set
  // before.
  controls.set_faults(state);
  return Json_Answer(200, Faults_Json(state));
}

Answer Outage_Answer(const Http_Request& request, const Console_Controls& controls) {
  if (request.method != "POST") return Wrong_Method("POST");
  Json json;
  std::string reason;
  if (!Read_Object(request.body, &json, &reason)) return Error_Answer(400, reason);
  int seconds = 0;
  // Without a sides member both listeners are closed.
  bool http = true;
  bool stream = true;
  for (const auto& member : json.items()) {
    const Json& value = member.value();
    if (member.key() == "seconds") {
      if (!Read_Number(value, 1, Fault_Seconds_High, &seconds)) {
        return Error_Answer(400, "seconds takes 1 to " + std::to_string(Fault_Seconds_High));
      }
    } else if (member.key() == "sides") {
      // A given list starts from neither side and adds those it names. named refers to the flag of
      // the side at hand, so a second "http" finds it set and is refused. A value that is no array
      // is walked as an empty one and ends at the test after the loop.
      http = stream = false;
      for (const Json& side : value.is_array() ? value : Json::array()) {
        bool& named = side == "http" ? http : stream;
        if ((side != "http" && side != "stream") || named) {
          return Error_Answer(400, "sides takes http, stream or both, each once");
        }
        named = true;
      }
      if (!http && !stream) return Error_Answer(400, "sides takes http, stream or both, each once");
    } else {
      return Error_Answer(400, "unknown member " + Shown_Bytes(member.key(), 32));
    }
  }
  // Read_Number accepts nothing below 1 here, so 0 can only mean that the member was absent.
  if (seconds == 0) return Error_Answer(400, "seconds is needed");
  if (!controls.start_outage(seconds, http, stream)) {
    return Error_Answer(409, "an outage runs already");
  }
  // The end is asked of the controls after the start, as it is not worked out here.
  return Json_Answer(200, Json{{"seconds", seconds},
                               {"sides", Sides_Json(http, stream)},
                               {"until", Utc_Text(controls.outage().until_ms)}});
}

Answer Drop_Answer(const Http_Request& request, const Console_Controls& controls) {
  if (request.method != "POST") return Wrong_Method("POST");
  Json json;
  std::string reason;
  // No body and {} are both accepted.
  if (!request.body.empty()) {
    if (!Read_Object(request.body, &json, &reason)) return Error_Answer(400, reason);
    if (!json.empty()) return Error_Answer(400, "the drop takes no members");
  }
  return Json_Answer(200, Json{{"dropped", controls.drop_streams()}});
}
