#include "server/listening.h"

#include <chrono>
#include <memory>

namespace {

// How long a listener waits after a failed accept before the next.
constexpr int Accept_Retry_Ms = 100;

}  // namespace

void Accept_Later(Server& server, void (*accept)(Server&)) {
  // An accept fails at once while the process is out of descriptors; trying
  // again at once would spin.
  auto pause =
      std::make_shared<asio::steady_timer>(server.io, std::chrono::milliseconds(Accept_Retry_Ms));
  pause->async_wait([&server, accept, pause](std::error_code error) {
    if (!error) accept(server);
  });
}

std::string Peer_Name(const asio::ip::tcp::socket& socket) {
  std::error_code error;
  const asio::ip::tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "?";
  return peer.address().to_string() + ":" + std::to_string(peer.port());
}
