#include "server/net/stream_relay.h"

#include "server/net/stream_client.h"
#include "server/net/upstream.h"
#include "server/sources/recording.h"

namespace {

// The most bytes waiting to be written to the upstream server of --record.
// Only subscription lines go there, so an upstream server that leaves this
// much unread has stopped reading: its client is closed with it.
constexpr std::size_t Upstream_Output_Limit = std::size_t{64} * 1024;
// The kernel's send buffer of an upstream connection.
constexpr int Kernel_Upstream_Buffer = 16 * 1024;

using Clock = std::chrono::steady_clock;

void Write_Upstream(Server& server, const Client_Pointer& client) {
  Relay_State& relay = client->relay;
  if (client->closed || !relay.ready || !relay.writing.empty() || relay.waiting.empty()) return;
  relay.writing.swap(relay.waiting);
  asio::async_write(*relay.upstream, asio::buffer(relay.writing),
                    [&server, client](std::error_code error, std::size_t) {
                      if (error) return Close_Client(server, client, "upstream write failed");
                      Release_Buffer(client->relay.writing);
                      Write_Upstream(server, client);
                    });
}

// Queues text for the upstream server, or closes the client and its
// upstream connection when the upstream server has stopped reading.
void Send_Upstream(Server& server, const Client_Pointer& client, const std::string& text) {
  Relay_State& relay = client->relay;
  if (relay.writing.size() + relay.waiting.size() + text.size() > Upstream_Output_Limit) {
    return Close_Client(server, client,
                        "closed: the upstream server is not reading (" +
                            std::to_string(Upstream_Output_Limit / 1024) + " KiB waiting for it)");
  }
  relay.waiting += text;
  Write_Upstream(server, client);
}

// Relays each whole line from the upstream server to the client as it came,
// so a line a slow client misses is missed whole, and files it under the
// subscriptions whose key it begins with.
void Record_Lines(Server& server, const Client_Pointer& client, std::size_t size) {
  Relay_State& relay = client->relay;
  Feed_Lines(relay.lines, relay.chunk.data(), size,
             [&server, &client, &relay](Line_Piece piece, const std::string& line) {
               // A line that never ends is not recorded, but it is still relayed.
               if (piece == Line_Piece::Over_Long) {
                 Send_Bytes(server, client, line);
                 return true;
               }
               Send_Bytes(server, client, line + (relay.lines.carriage_return ? "\r\n" : "\n"));
               const auto now = Clock::now();
               for (const Recorded_Subscription& subscription : relay.recorded) {
                 if (line.compare(0, subscription.key.size(), subscription.key) != 0) continue;
                 const auto offset =
                     std::chrono::duration_cast<std::chrono::milliseconds>(now - subscription.start)
                         .count();
                 Record_Line(server.options.directory, subscription.line, offset, line);
               }
               return true;
             });
}

void Read_Upstream(Server& server, const Client_Pointer& client) {
  client->relay.upstream->async_read_some(
      asio::buffer(client->relay.chunk),
      [&server, client](std::error_code error, std::size_t size) {
        if (error || client->closed) return Close_Client(server, client, "upstream closed");
        Record_Lines(server, client, size);
        Read_Upstream(server, client);
      });
}

}  // namespace

void Open_Relay(Server& server, const Client_Pointer& client) {
  client->relay.upstream = std::make_shared<asio::ip::tcp::socket>(server.stream_io);
  Connect_Upstream_Stream(server, client->relay.upstream, [&server, client](bool connected) {
    if (client->closed) return;
    if (!connected) return Close_Client(server, client, "upstream unreachable; disconnected");
    client->relay.ready = true;
    // Subscription lines are few: a small kernel buffer lets
    // Upstream_Output_Limit tell soon when the upstream server stops reading.
    std::error_code ignored;
    client->relay.upstream->set_option(asio::socket_base::send_buffer_size(Kernel_Upstream_Buffer),
                                       ignored);
    Write_Upstream(server, client);
    Read_Upstream(server, client);
  });
}

void Subscribe_Relay(Server& server, const Client_Pointer& client,
                     const Subscription& subscription) {
  const std::string line = Format_Subscription(subscription);
  Send_Upstream(server, client, line + Line_End);
  if (client->closed) return;
  std::vector<Recorded_Subscription>& recorded = client->relay.recorded;
  for (auto it = recorded.begin(); it != recorded.end(); ++it) {
    if (it->key == subscription.key) {
      recorded.erase(it);
      break;
    }
  }
  recorded.push_back({line, subscription.key, Clock::now()});
  Record_Start(server.options.directory, line);
}

void Close_Relay(Stream_Client& client) {
  std::error_code ignored;
  if (client.relay.upstream) client.relay.upstream->close(ignored);
}
