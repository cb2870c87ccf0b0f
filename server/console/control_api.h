// The API's changes to the running server: its faults, an outage of its
// listeners and the drop of its stream connections. Pure over the request;
// the changes themselves are the controls' to make.
#pragma once

#include <cstdint>
#include <string>

#include "server/console/api.h"
#include "server/console/api_json.h"
#include "server/console/fault_state.h"

// The state as GET /api/faults answers it: a member only when set.
Json Faults_Json(const Fault_State& state);

// Reads a PUT /api/faults body; false with a one-line reason when it is not
// JSON, not an object, holds an unknown member, a value of the wrong type or
// out of its bounds, or members the flags' rules do not allow together.
bool Read_Faults(const std::string& body, Fault_State* state, std::string* reason);

// null, or the outage's sides and the milliseconds left of it.
Json Outage_Json(const Outage_View& outage, std::int64_t now_ms);

// GET, PUT and DELETE /api/faults.
Answer Faults_Answer(const Http_Request& request, const Console_Controls& controls);

// POST /api/outage {"seconds": S, "sides": ["http", "stream"]}.
Answer Outage_Answer(const Http_Request& request, const Console_Controls& controls);

// POST /api/streams/drop.
Answer Drop_Answer(const Http_Request& request, const Console_Controls& controls);
