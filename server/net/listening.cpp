#include "server/net/listening.h"

#include <chrono>
#include <memory>
#include <utility>

namespace {

// How long a listener waits after a failed accept before the next.
constexpr int Accept_Retry_Ms = 100;

using Serve = std::function<void(Accepted_Client&&)>;

std::string Peer_Name(const asio::ip::tcp::socket& socket, asio::ip::address* address) {
  std::error_code error;
  const asio::ip::tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "?";
  *address = peer.address();
  return peer.address().to_string() + ":" + std::to_string(peer.port());
}

void Accept_Next(asio::ip::tcp::acceptor& acceptor, Client_Tally& tally,
                 const std::shared_ptr<const Serve>& serve) {
  // A closed listener ends its loop; opened again, it is given a new one.
  if (!acceptor.is_open()) return;
  auto socket = std::make_shared<asio::ip::tcp::socket>(acceptor.get_executor());
  acceptor.async_accept(*socket, [&acceptor, &tally, serve, socket](std::error_code error) {
    if (error == asio::error::operation_aborted) return;
    if (error) {
      // An accept fails at once while the process is out of descriptors;
      // trying again at once would spin.
      auto pause = std::make_shared<asio::steady_timer>(acceptor.get_executor(),
                                                        std::chrono::milliseconds(Accept_Retry_Ms));
      pause->async_wait([&acceptor, &tally, serve, pause](std::error_code wait_error) {
        if (!wait_error) Accept_Next(acceptor, tally, serve);
      });
      return;
    }
    Accepted_Client client{std::move(*socket), "", {}, Admission::Admitted};
    client.peer = Peer_Name(client.socket, &client.address);
    client.admission = Admit_Client(tally, client.address);
    (*serve)(std::move(client));
    Accept_Next(acceptor, tally, serve);
  });
}

}  // namespace

bool Is_Loopback_Client(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback();
  }
  return address.is_loopback();
}

Admission Admit_Client(Client_Tally& tally, const asio::ip::address& address) {
  if (tally.total >= Client_Limit) return Admission::Too_Many;
  // Loopback clients are not counted by address at all, so their release
  // finds no count to lower.
  if (!Is_Loopback_Client(address)) {
    std::size_t& of_address = tally.by_address[address];
    if (of_address >= Peer_Client_Limit) return Admission::Too_Many_From_Peer;
    ++of_address;
  }
  ++tally.total;
  return Admission::Admitted;
}

const char* Turned_Away_Reason(Admission admission) {
  switch (admission) {
    case Admission::Too_Many:
      return "Too many clients";
    case Admission::Too_Many_From_Peer:
      return "Too many clients from one address";
    case Admission::Admitted:
      break;
  }
  return "Service Unavailable";
}

void Accept_Clients(asio::ip::tcp::acceptor& acceptor, Client_Tally& tally,
                    std::function<void(Accepted_Client&&)> serve) {
  Accept_Next(acceptor, tally, std::make_shared<const Serve>(std::move(serve)));
}

void Release_Client(Client_Tally& tally, const asio::ip::address& address) {
  --tally.total;
  const auto found = tally.by_address.find(address);
  if (found != tally.by_address.end() && --found->second == 0) tally.by_address.erase(found);
}
