// The running data server: its settings, its data and its two listeners. The
// HTTP side and the data watch are served by one thread running io, the
// stream side by another running stream_io, so no amount of subscription
// work can hold up a query. Answers that take long to make are made on
// workers and handed back to io to be written.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/console/api.h"
#include "server/console/journal.h"
#include "server/net/answer_threads.h"
#include "server/net/event_stream.h"
#include "server/options.h"
#include "server/sources/recording.h"
#include "server/sources/user_data.h"

// The clients one side serves now, in all and by address.
struct Client_Tally {
  std::size_t total = 0;
  std::map<asio::ip::address, std::size_t> by_address;
};

struct Stream_Client;

// An outage the console asked for: running until each side it closed
// listens again.
struct Outage_State {
  std::mutex lock;
  Outage_View view;
  bool http_closed = false;
  bool stream_closed = false;
};

struct Server {
  asio::io_context io;
  asio::io_context stream_io;
  Server_Options options;
  // With --data: replaced whole, on io's thread, when the files change; a
  // worker keeps the one it was given until its answer is made.
  std::shared_ptr<const User_Data> user_data = std::make_shared<const User_Data>();
  Recording recording;  // with --replay
  asio::ip::tcp::acceptor http_acceptor{io};
  asio::ip::tcp::acceptor stream_acceptor{stream_io};
  Client_Tally http_clients;    // io's thread only
  Client_Tally stream_clients;  // stream_io's thread only
  // The stream side's open connections by number, for the console's changes
  // to reach them; stream_io's thread only.
  std::map<std::uint64_t, std::weak_ptr<Stream_Client>> open_streams;
  std::uint64_t streams_numbered = 0;
  Outage_State outage;
  // What both sides did, for the console; the API's facts are set as the
  // HTTP side starts.
  Journal journal;
  Console_Facts console;
  Event_Streams events{io};  // io's thread, but for its counts
  // Last, so it is stopped and joined before anything it may post to goes.
  asio::thread_pool workers{Worker_Count()};
};

void Start_Http_Side(Server& server);
// Accepts on the HTTP listener, once it is open again after an outage.
void Accept_Http_Clients(Server& server);
// Accepts on stream_io, which the caller runs on a thread of its own.
void Start_Stream_Side(Server& server);
// With --data, at start-up: loads the folder's files into server, logging
// what it left out, the way the data watch loads them again; false with the
// reason in error when the folder cannot be read.
bool Load_Data(Server& server, std::string* error);
// With --data: looks at the folder's files every second and loads them again
// on a worker when they changed.
void Start_Data_Watch(Server& server);

// Serves on both listeners until asked to stop (Ctrl-C, SIGTERM, a console
// closed), then stops every thread.
void Run_Until_Stopped(Server& server);
