#include "server/net/stream_synthetic.h"

#include <algorithm>
#include <chrono>

#include "server/net/stream_client.h"
#include "server/sources/stream_lines.h"

namespace {

// The longest the ticker sleeps, while the market trades no tick and over a
// closed weekend.
constexpr std::int64_t Longest_Sleep_Ms = std::int64_t{60} * 1000;

std::int64_t Now_Ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Sends subscription's line for now_ms unless it is the line sent last (a
// tick the gap skipped, or a bar no tick has changed), and finds when the
// next is due.
void Send_Feed(Server& server, const Client_Pointer& client, const Subscription& subscription,
               Synthetic_Feed& feed, std::int64_t now_ms) {
  std::string line = Stream_Line(subscription, now_ms);
  if (line != feed.sent) {
    Send_Bytes(server, client, line + Line_End);
    feed.sent = std::move(line);
  }
  if (!Next_Line_Due(subscription, now_ms, server.options.tick_ms, &feed.due_ms)) {
    feed.due_ms = now_ms + Longest_Sleep_Ms;
  }
}

// Sends every feed that is due, then sleeps until the next one is, or for
// Longest_Sleep_Ms at most, so a clock set forward is noticed.
void Tick(Server& server, const Client_Pointer& client) {
  const std::int64_t now = Now_Ms();
  std::int64_t wake = now + Longest_Sleep_Ms;
  for (auto& [key, feed] : client->synthetic.feeds) {
    if (feed.due_ms <= now) Send_Feed(server, client, client->subscriptions.at(key), feed, now);
    wake = std::min(wake, feed.due_ms);
  }
  client->synthetic.ticker.expires_after(
      std::chrono::milliseconds(std::max<std::int64_t>(0, wake - now)));
  client->synthetic.ticker.async_wait([&server, client](std::error_code error) {
    if (error || client->closed) return;
    Tick(server, client);
  });
}

}  // namespace

// A new subscription sends its line at once, then sets the ticker anew (which
// cancels its wait) so that its next tick is not held up by the others' sleep.
void Subscribe_Synthetic(Server& server, const Client_Pointer& client,
                         const Subscription& subscription) {
  Synthetic_Feed& feed = client->synthetic.feeds[subscription.key];
  feed = Synthetic_Feed{};
  Send_Feed(server, client, subscription, feed, Now_Ms());
  Tick(server, client);
}

void Stop_Synthetic(Stream_Client& client) { client.synthetic.ticker.cancel(); }
