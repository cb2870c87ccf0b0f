// The running data server: its settings, its data and its two listeners, all
// served by one thread running io.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <string>

#include "server/options.h"
#include "server/recording.h"
#include "server/user_data.h"

struct Server {
  asio::io_context io;
  Server_Options options;
  User_Data user_data;  // with --data
  Recording recording;  // with --replay
  asio::ip::tcp::acceptor http_acceptor{io};
  asio::ip::tcp::acceptor stream_acceptor{io};
  std::size_t http_clients = 0;
  std::size_t stream_clients = 0;
};

// The most clients of each side served at once; more are turned away.
constexpr std::size_t Client_Limit = 256;

// How long a listener waits after a failed accept before the next.
constexpr int Accept_Retry_Ms = 100;

// Accepts again after Accept_Retry_Ms.
void Accept_Later(Server& server, void (*accept)(Server&));

// "address:port" of a connected socket's peer.
std::string Peer_Name(const asio::ip::tcp::socket& socket);

void Start_Http_Side(Server& server);
void Start_Stream_Side(Server& server);
