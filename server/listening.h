// What the HTTP side's and the stream side's listeners share: the bound on
// clients, the pause after a failed accept, and the name a client is logged
// under.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <string>

#include "server/server.h"

// The most clients of each side served at once; more are turned away.
constexpr std::size_t Client_Limit = 256;

// Calls accept again after a pause.
void Accept_Later(Server& server, void (*accept)(Server&));

// "address:port" of a connected socket's peer.
std::string Peer_Name(const asio::ip::tcp::socket& socket);
