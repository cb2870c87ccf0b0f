// The running data server: its settings, its data and its two listeners, all
// served by one thread running io.
#pragma once

#include <asio.hpp>
#include <cstddef>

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

void Start_Http_Side(Server& server);
void Start_Stream_Side(Server& server);
