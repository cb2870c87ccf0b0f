// Opening the two listeners at start-up, and what a user can do about a port
// the system will not give.
#pragma once

#include <string>

#include "server/net/server.h"

// Opens acceptor on endpoint and listens; the system's reason when it cannot,
// the acceptor then closed again.
std::error_code Listen_At(asio::ip::tcp::acceptor& acceptor,
                          const asio::ip::tcp::endpoint& endpoint);

// Listens on the options' address, the HTTP port first and then the stream
// port; false with the reason in error.
bool Open_Listeners(Server& server, std::string* error);
