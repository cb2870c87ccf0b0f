// What the API's answers share, inside the console: JSON answers and errors,
// the answer to a wrong method, and times as ISO 8601.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "server/protocol/answer_text.h"

using Json = nlohmann::ordered_json;

Answer Json_Answer(int status, const Json& value);

// 405 with the Allow header.
Answer Wrong_Method(const char* allowed);

// ISO 8601 in UTC with milliseconds, as HAR has its times.
std::string Utc_Text(std::int64_t ms);
