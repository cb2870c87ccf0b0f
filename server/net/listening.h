// What the HTTP side's and the stream side's listeners share: the bounds on
// clients, the accepting itself with its pause after a failed accept, and the
// name a client is logged under.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <functional>
#include <string>

#include "server/net/server.h"

// The most clients of each side served at once; more are turned away.
constexpr std::size_t Client_Limit = 256;
// The most clients of one address served at once by each side, so a few
// hosts that hold connections open cannot lock the others out. Clients on
// loopback are all this machine's own, whichever loopback address they come
// from, and are held by Client_Limit alone.
constexpr std::size_t Peer_Client_Limit = Client_Limit / 4;

enum class Admission { Admitted, Too_Many, Too_Many_From_Peer };

// Whether address is a loopback address: 127.0.0.0/8, ::1, or 127.0.0.0/8
// mapped into IPv6.
bool Is_Loopback_Client(const asio::ip::address& address);

// Counts a new client of address in tally when it is served; a client turned
// away is not counted. In the open for its test.
Admission Admit_Client(Client_Tally& tally, const asio::ip::address& address);

// The reason phrase of an HTTP answer to a client turned away, so a script
// that reads the status line can tell which bound it met.
const char* Turned_Away_Reason(Admission admission);

// A client just accepted: its connection, its "address:port" ("?" when the
// system cannot say), its address, and whether it is served.
struct Accepted_Client {
  asio::ip::tcp::socket socket;
  std::string peer;
  asio::ip::address address;
  Admission admission;
};

// Accepts on acceptor, on its executor, until the acceptor is closed; the
// loop ends then, so it may be called again once the acceptor is open again. Each
// client is counted in tally when admitted and handed to serve whatever its
// admission: a side turns a client away in its own protocol.
void Accept_Clients(asio::ip::tcp::acceptor& acceptor, Client_Tally& tally,
                    std::function<void(Accepted_Client&&)> serve);

// Uncounts an admitted client.
void Release_Client(Client_Tally& tally, const asio::ip::address& address);
