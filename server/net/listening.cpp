#include "server/net/listening.h"

#include <chrono>
#include <memory>

namespace {

// How long a listener waits after a failed accept before the next.
constexpr int Accept_Retry_Ms = 100;

}  // namespace

Admission Admit_Client(Client_Tally& tally, const asio::ip::address& address) {
  if (tally.total >= Client_Limit) return Admission::Too_Many;
  std::size_t& of_address = tally.by_address[address];
  if (of_address >= Peer_Client_Limit) return Admission::Too_Many_From_Peer;
  ++of_address;
  ++tally.total;
  return Admission::Admitted;
}

void Release_Client(Client_Tally& tally, const asio::ip::address& address) {
  --tally.total;
  const auto found = tally.by_address.find(address);
  if (found != tally.by_address.end() && --found->second == 0) tally.by_address.erase(found);
}

void Accept_Later(Server& server, asio::io_context& io, void (*accept)(Server&)) {
  // An accept fails at once while the process is out of descriptors; trying
  // again at once would spin.
  auto pause = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(Accept_Retry_Ms));
  pause->async_wait([&server, accept, pause](std::error_code error) {
    if (!error) accept(server);
  });
}

std::string Peer_Name(const asio::ip::tcp::socket& socket, asio::ip::address* address) {
  std::error_code error;
  const asio::ip::tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "?";
  *address = peer.address();
  return peer.address().to_string() + ":" + std::to_string(peer.port());
}
