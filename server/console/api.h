// The console's API under /api/ on the HTTP port: the server's status, its
// journal as JSON and as HAR, and the journal's clearing. Pure over the
// request, the server's facts and the journal, so every rule that keeps it
// safe can be tried without a socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "server/console/fault_state.h"
#include "server/console/journal.h"
#include "server/protocol/answer_text.h"
#include "server/protocol/http_request.h"

// An outage of the listeners, while one runs.
struct Outage_View {
  bool running = false;
  bool http = false;          // the HTTP listener is closed by it
  bool stream = false;        // the stream listener is closed by it
  std::int64_t until_ms = 0;  // UTC
};

// What the API asks of the running server, which its sides do. The defaults
// are a server without faults, outage or streams, which keeps nothing.
struct Console_Controls {
  std::function<Fault_State()> faults = [] { return Fault_State{}; };
  std::function<void(const Fault_State&)> set_faults = [](const Fault_State&) {};
  std::function<Outage_View()> outage = [] { return Outage_View{}; };
  // Closes the sides asked for seconds; false, doing nothing, while an
  // outage runs.
  std::function<bool(int seconds, bool http, bool stream)> start_outage = [](int, bool, bool) {
    return false;
  };
  // Resets every open stream connection; the count of them.
  std::function<std::size_t()> drop_streams = [] { return std::size_t{0}; };
};

// What the status tells of the running server, set at start-up.
struct Console_Facts {
  std::string version;
  std::string platform;
  std::string address;  // the HTTP listener's
  std::uint16_t http_port = 0;
  std::uint16_t stream_port = 0;
  std::string source;  // "synthetic", "data", "record" or "replay"
  std::string folder;  // of --data, --record or --replay
  std::string upstream;
  std::string calendar;
  std::int64_t started_ms = 0;  // UTC
  bool enabled = true;          // Console_Enabled's answer
  std::string token;            // --console-token, empty when none
  // The bars path's answer to a query's values, as a client's GET of it is
  // answered, for the chart; empty where the source makes no bars of its own
  // (--record, --replay).
  std::function<Answer(const Query_Values&)> make_bars;
  Console_Controls controls;
};

// Whether path is the API's: "/api" and anything below it. No data path
// begins so.
bool Is_Api_Path(const std::string& path);

// Whether the request is the console's: an API path, the page's, or "/"
// asked for by a browser while the console is on.
bool Is_Console_Request(const Http_Request& request, bool enabled);

// Whether address is one of this machine's own loopback addresses.
bool Is_Loopback_Address(const std::string& address);

// The API answers unless turned off, and on an address other than loopback
// only with a token to ask for.
bool Console_Enabled(bool console, const std::string& address, const std::string& token);

// {"error": reason}, for an API path's answer.
Answer Error_Answer(int status, const std::string& reason);

// The answer to a request of the console (the page as Page_Answer gives
// it, which asks for no token). Off, the API is not there (404).
// A Host that names neither the listening address nor localhost with the
// port is refused (403), so a page of another site that a name made to point
// here cannot read it; so is a change whose Origin is another site's; with a
// token, a request without it is refused (401). A good request of
// /api/events gets an empty 200 of Event_Stream_Type: the HTTP side serves
// the stream itself.
Answer Api_Answer(const Http_Request& request, const Console_Facts& facts, Journal& journal,
                  std::int64_t now_ms);

// An entry's JSON as /api/journal lists it, on one line.
std::string Entry_Json_Line(const Journal_Entry& entry);

// Reads /api/journal's fields from a query; false with the reason when a
// field is unknown or its value is not one the field takes.
bool Read_Journal_Filter(const std::string& query, Journal_Filter* filter, std::string* reason);
