// The console's chart: GET /api/chart.svg, the candlestick SVG that
// orvanta-host query --chart writes, drawn from the bars this server answers
// the bars path with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "server/console/api.h"
#include "server/protocol/answer_text.h"
#include "server/protocol/http_request.h"

// The bars a chart draws unless the query says: the newest Chart_Default_Count
// of Chart_Default_Timeframe minutes.
constexpr std::size_t Chart_Default_Count = 120;
constexpr int Chart_Default_Timeframe = 60;

// The chart of the query's symbol (symbol, timeframe, count): the newest
// count bars up to now_ms (UTC), asked of facts.make_bars as a client asks
// the bars path, over a range that widens until it holds them. Its answer is
// image/svg+xml with headers that let no script or other resource into it;
// any other answer's body is the one-line reason the API writes as JSON: a
// field it does not take (400), what the bars path refused (its status), no
// bars (404), or a source that makes none (409).
Answer Chart_Answer(const Http_Request& request, const Console_Facts& facts, std::int64_t now_ms);
