#include "server/sources/stream_lines.h"

#include "server/market/civil_time.h"
#include "server/market/price_path.h"

std::string Stream_Line(const Subscription& subscription, std::int64_t now_ms) {
  const Symbol_Traits traits = Traits_Of(subscription.instrument);
  const std::int64_t now = now_ms >= 0 ? now_ms / 1000 : (now_ms - 999) / 1000;
  if (subscription.timeframe <= 0) {
    // The moment it is sent, at the price of the last tick by then, as a
    // quote of that moment has it.
    const Tick tick = Last_Tick(subscription.instrument, now);
    return subscription.key + "," + Format_Time_Ms(now_ms) + "," + subscription.instrument + "," +
           Points_Text(traits, tick.bid) + "," +
           Points_Text(traits, tick.bid + Spread_Points(traits));
  }
  const Bar bar = Forming_Bar(subscription.instrument, subscription.timeframe, now);
  return subscription.key + "," + Format_Time(bar.time) + "," + subscription.instrument + "," +
         std::to_string(subscription.timeframe) + "," + Points_Text(traits, bar.open) + "," +
         Points_Text(traits, bar.high) + "," + Points_Text(traits, bar.low) + "," +
         Points_Text(traits, bar.close);
}
