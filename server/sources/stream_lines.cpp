#include "server/sources/stream_lines.h"

#include <algorithm>

#include "server/market/civil_time.h"
#include "server/market/price_path.h"

std::string Stream_Line(const Subscription& subscription, std::int64_t now_ms) {
  const Symbol_Traits traits = Traits_Of(subscription.instrument);
  if (subscription.timeframe <= 0) {
    const Tick tick = Last_Tick_Ms(subscription.instrument, now_ms);
    return subscription.key + "," + Format_Time_Ms(tick.time_ms) + "," + subscription.instrument +
           "," + Points_Text(traits, tick.bid) + "," +
           Points_Text(traits, tick.bid + Spread_Points(traits));
  }
  const Bar bar = Forming_Bar(subscription.instrument, subscription.timeframe, now_ms);
  return subscription.key + "," + Format_Time(bar.time) + "," + subscription.instrument + "," +
         std::to_string(subscription.timeframe) + "," + Points_Text(traits, bar.open) + "," +
         Points_Text(traits, bar.high) + "," + Points_Text(traits, bar.low) + "," +
         Points_Text(traits, bar.close);
}

bool Next_Line_Due(const Subscription& subscription, std::int64_t sent_ms, std::int64_t gap_ms,
                   std::int64_t* due_ms) {
  Tick next{};
  if (!Next_Tick(subscription.instrument, sent_ms, &next)) return false;
  *due_ms = std::max(next.time_ms, sent_ms + gap_ms);
  return true;
}
