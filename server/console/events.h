// The texts of /api/events, the journal's entries as Server-Sent Events, and
// the reading of what a request of it asks for. Pure: the HTTP side owns the
// connections and writes these texts.
#pragma once

#include <cstdint>
#include <string>

#include "server/console/journal.h"
#include "server/protocol/http_request.h"

constexpr const char* Event_Stream_Type = "text/event-stream";

// Reads the filter of a request of /api/events: kind, key and symbol as
// /api/journal takes them, and where it begins: after the id of a
// Last-Event-ID header, else of since, else after the journal's newest entry
// (only new ones). An id beyond the newest begins after the newest, as a
// reader of an earlier run of the server may give. False with the reason
// when a field is bad.
bool Read_Event_Request(const Http_Request& request, Journal& journal, Journal_Filter* filter,
                        std::string* reason);

// The answer's head: the status line and headers, and the blank line.
std::string Event_Stream_Head();

// "id: N", "event: entry" and the entry's JSON on one data line.
std::string Entry_Event_Text(const Journal_Entry& entry);

// Tells a reader that count entries it asked for were let go by the
// journal's bounds before they could be sent.
std::string Dropped_Event_Text(std::size_t count);

// The last event of a reader closed for falling behind: why, and the id of
// the last entry written to it, to resume from.
std::string Lagging_Event_Text(const std::string& reason, std::uint64_t last_id);

// A comment that keeps an idle stream open through a proxy or a browser.
std::string Keep_Alive_Text();
