#include "server/console/chart_answer.h"

#include <algorithm>
#include <vector>

#include "common/server_interface.h"
#include "program_text/chart.h"
#include "program_text/int_text.h"
#include "server/market/civil_time.h"
#include "server/protocol/query_text.h"

namespace {

// The first bars query reaches back twice the bars' own span, and a week
// more for a closed market's weekend and holidays; each query after it
// reaches Widening times as far, at most Widenings times, so that bars far
// before now (a --data file of last year) are found too.
constexpr std::int64_t Closed_Margin = 7 * Seconds_Per_Day;
constexpr std::int64_t Widening = 4;
constexpr int Widenings = 5;
// No query reaches before the year 1000: well before any bars, and written
// in the four digits a query's time has for its year.
constexpr std::int64_t Earliest_Year = 1000;

// The SVG holds only its own elements: no script, no resource from
// elsewhere, and a browser takes it for nothing but SVG.
constexpr const char* Svg_Headers =
    "Content-Security-Policy: default-src 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n";

struct Chart_Fields {
  Query_Values bars;  // the bars query's fields, the time range still to set
  std::string symbol;
  int timeframe = Chart_Default_Timeframe;
  std::size_t count = Chart_Default_Count;
};

Answer Refusal(int status, const std::string& reason) { return {status, reason}; }

// Reads the chart's fields; false with the reason when a field is unknown or
// its value is not one the field takes. A missing symbol is the bars path's
// to refuse, as it refuses it there.
bool Read_Chart_Fields(const std::string& query, Chart_Fields* fields, std::string* reason) {
  Query_Values values;
  if (Decode_Query(query, &values, reason) != Query_Verdict::Good) return false;
  for (const auto& [name, value] : values) {
    long long number = 0;
    if (name == "symbol") {
      fields->symbol = value;
      fields->bars["symbol"] = value;
    } else if (name == "timeframe") {
      if (!Read_Int(value, Int_Form::Digits, 1, Timeframe_Limit, &number)) {
        *reason = "timeframe must be minutes from 1 to " + std::to_string(Timeframe_Limit);
        return false;
      }
      fields->timeframe = static_cast<int>(number);
    } else if (name == "count") {
      if (!Read_Int(value, Int_Form::Digits, 1, static_cast<long long>(Chart_Bar_Limit), &number)) {
        *reason = "count takes 1 to " + std::to_string(Chart_Bar_Limit);
        return false;
      }
      fields->count = static_cast<std::size_t>(number);
    } else {
      *reason = "unknown field " + Shown_Bytes(name, 32);
      return false;
    }
  }
  fields->bars["timeframe"] = std::to_string(fields->timeframe);
  return true;
}

// The reason in a refusal of the bars path: its body's one line, without
// the words every refused query begins with.
std::string Refusal_Reason(std::string body) {
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
  const std::string bad_query = "bad query: ";
  if (body.rfind(bad_query, 0) == 0) body.erase(0, bad_query.size());
  return body;
}

}  // namespace

Answer Chart_Answer(const Http_Request& request, const Console_Facts& facts, std::int64_t now_ms) {
  if (!facts.make_bars) {
    return Refusal(409, "charts are drawn from synthetic or --data bars");
  }
  Chart_Fields fields;
  std::string reason;
  if (!Read_Chart_Fields(request.query, &fields, &reason)) return Refusal(400, reason);
  const std::string name = fields.symbol + " " + Timeframe_Name(fields.timeframe);
  const std::int64_t end = Floor_Div(now_ms, 1000) + 1;
  const std::int64_t earliest = Days_From_Civil(Earliest_Year, 1, 1) * Seconds_Per_Day;
  std::int64_t span =
      static_cast<std::int64_t>(fields.count) * fields.timeframe * 60 * 2 + Closed_Margin;
  std::vector<Chart_Bar> bars;
  int decimals = 0;
  std::size_t skipped = 0;
  bool drawn = false;
  std::string csv;
  for (int query = 0; query <= Widenings; ++query, span *= Widening) {
    const std::int64_t start = std::max(earliest, end - span);
    fields.bars["customstart"] = Format_Time(start);
    fields.bars["customend"] = Format_Time(end);
    const Answer answer = facts.make_bars(fields.bars);
    if (answer.status != 200) return Refusal(answer.status, Refusal_Reason(answer.body));
    csv = answer.body;
    drawn = Parse_Bars(csv, &bars, &decimals, &skipped);
    if ((drawn && bars.size() >= fields.count) || start == earliest) break;
  }
  if (!drawn) {
    return Refusal(404, skipped != 0 && bars.empty()
                            ? "the bars of " + name + " have no finite prices"
                        : Holds_Header_Only(csv) ? "no bars of " + name + " up to now"
                                                 : "the bars of " + name + " are not OHLC bars");
  }
  if (bars.size() > fields.count) {
    bars.erase(bars.begin(), bars.end() - static_cast<std::ptrdiff_t>(fields.count));
  }
  Answer answer{200, Candlestick_Svg(bars, Chart_Title(fields.symbol, fields.timeframe, bars),
                                     decimals, skipped)};
  answer.content_type = "image/svg+xml";
  answer.extra_headers = Svg_Headers;
  return answer;
}
