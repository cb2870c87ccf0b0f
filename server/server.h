// The running data server: its settings, its data and its two listeners, all
// served by one thread running io. Answers that take long to make are made on
// workers and handed back to io to be written.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <memory>

#include "server/options.h"
#include "server/recording.h"
#include "server/user_data.h"
#include "server/workers.h"

struct Server {
  asio::io_context io;
  Server_Options options;
  // With --data: replaced whole, on io's thread, when the files change; a
  // worker keeps the one it was given until its answer is made.
  std::shared_ptr<const User_Data> user_data = std::make_shared<const User_Data>();
  Recording recording;  // with --replay
  asio::ip::tcp::acceptor http_acceptor{io};
  asio::ip::tcp::acceptor stream_acceptor{io};
  std::size_t http_clients = 0;
  std::size_t stream_clients = 0;
  // Last, so it is stopped and joined before anything it may post to goes.
  asio::thread_pool workers{Worker_Count()};
};

void Start_Http_Side(Server& server);
void Start_Stream_Side(Server& server);
// With --data: looks at the folder's files every second and loads them again
// on a worker when they changed.
void Start_Data_Watch(Server& server);
