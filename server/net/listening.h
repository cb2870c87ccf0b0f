// What the HTTP side's and the stream side's listeners share: the bounds on
// clients, the pause after a failed accept, and the name a client is logged
// under.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <string>

#include "server/net/server.h"

// The most clients of each side served at once; more are turned away.
constexpr std::size_t Client_Limit = 256;
// The most clients of one address served at once by each side, so a few
// hosts that hold connections open cannot lock the others out.
constexpr std::size_t Peer_Client_Limit = Client_Limit / 4;

enum class Admission { Admitted, Too_Many, Too_Many_From_Peer };

// Counts a new client of address in tally when it is served; a client turned
// away is not counted.
Admission Admit_Client(Client_Tally& tally, const asio::ip::address& address);
// Uncounts a client that Admit_Client counted.
void Release_Client(Client_Tally& tally, const asio::ip::address& address);

// Calls accept again after a pause, on io.
void Accept_Later(Server& server, asio::io_context& io, void (*accept)(Server&));

// "address:port" of a connected socket's peer; its address in address.
std::string Peer_Name(const asio::ip::tcp::socket& socket, asio::ip::address* address);
