#include "server/net/stream_replay.h"

#include <chrono>

#include "server/log.h"
#include "server/net/stream_client.h"
#include "server/sources/recording.h"

// The recorded lines of one subscription being played back.
struct Replay_Play {
  explicit Replay_Play(asio::io_context& io) : timer(io) {}
  asio::steady_timer timer;
  const std::vector<Recorded_Line>* lines = nullptr;
  std::size_t next = 0;
  std::chrono::steady_clock::time_point start;
};

namespace {

void Play_Next(Server& server, const Client_Pointer& client,
               const std::shared_ptr<Replay_Play>& play) {
  if (play->next >= play->lines->size()) return;
  const Recorded_Line& line = (*play->lines)[play->next];
  play->timer.expires_at(play->start + std::chrono::milliseconds(line.offset_ms));
  play->timer.async_wait([&server, client, play](std::error_code error) {
    if (error || client->closed) return;
    Send_Bytes(server, client, (*play->lines)[play->next].line + Line_End);
    ++play->next;
    Play_Next(server, client, play);
  });
}

}  // namespace

void Subscribe_Replay(Server& server, const Client_Pointer& client,
                      const Subscription& subscription) {
  const auto found = server.recording.lines.find(Format_Subscription(subscription));
  if (found == server.recording.lines.end()) {
    Log_Event("stream", client->peer, "no recorded lines for " + Format_Subscription(subscription));
    return;
  }
  auto& slot = client->replay.plays[subscription.key];
  if (slot) slot->timer.cancel();
  slot = std::make_shared<Replay_Play>(server.stream_io);
  slot->lines = &found->second;
  slot->start = std::chrono::steady_clock::now();
  Play_Next(server, client, slot);
}

void Stop_Replay(Stream_Client& client) {
  for (auto& [key, play] : client.replay.plays) play->timer.cancel();
  client.replay.plays.clear();
}
