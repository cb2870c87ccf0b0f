// A client of the stream side: its connection, the subscriptions it holds,
// and the lines waiting to be written to it. Each source keeps its own state
// in the client and is handed each new subscription by the client's reading;
// the server runs with one source.
#pragma once

#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/net/server.h"
#include "server/net/stream_relay.h"
#include "server/net/stream_replay.h"
#include "server/net/stream_synthetic.h"
#include "server/protocol/line_reader.h"
#include "server/protocol/subscription_line.h"
#include "server/sources/faults.h"

// The line end of every data line.
constexpr const char* Line_End = "\r\n";
// Bytes read from a client per receive.
constexpr std::size_t Client_Read_Size = 4096;

struct Stream_Client {
  explicit Stream_Client(asio::io_context& io) : socket(io), synthetic(io) {}
  asio::ip::tcp::socket socket;
  asio::steady_timer subscription_deadline{socket.get_executor()};
  asio::steady_timer unread_check{socket.get_executor()};
  // The stream fault given now, restarted when the console changes it.
  asio::steady_timer fault_timer{socket.get_executor()};
  Stream_Fault fault;
  unsigned fault_count = 0;  // the fault's waits armed, so a stale one does nothing
  std::uint64_t number = 0;  // in the server's open_streams
  asio::ip::address address;
  std::string peer;
  Line_Reader lines{Subscription_Line_Limit, Over_Long_Rest::Dropped};
  std::map<std::string, Subscription> subscriptions;  // by key
  // The journal's entry of each subscription, by key, which counts its lines.
  std::map<std::string, std::uint64_t> journal_ids;
  std::uint16_t port = 0;
  std::string writing;
  std::size_t written = 0;  // of writing
  // When the client last took some of writing, or it began.
  std::chrono::steady_clock::time_point wrote;
  std::string waiting;
  std::size_t dropped = 0;
  std::size_t queued_at_drop = 0;  // the bytes waiting when the first line was dropped
  std::size_t repeated = 0;        // subscriptions identical to an active one
  std::array<char, Client_Read_Size> chunk;
  bool quiet = false;           // --stream-fault stall: what is due now is not sent
  bool unread_checked = false;  // unread_check is armed
  bool counted = false;         // admitted, so released at its close
  bool closed = false;
  Synthetic_State synthetic;
  Replay_State replay;
  Relay_State relay;
};

using Client_Pointer = std::shared_ptr<Stream_Client>;

// Queues bytes for the client, or drops them while it has Output_Limit bytes
// waiting or a stall holds its lines back.
void Send_Bytes(Server& server, const Client_Pointer& client, const std::string& bytes);

// Notes in the journal a fault the client was given: "garbage line",
// "stall 5 s", "stall over".
void Journal_Fault(Server& server, const Stream_Client& client, const std::string& fault);

// Closes the client and whatever its source holds for it, once, and logs why.
void Close_Client(Server& server, const Client_Pointer& client, const std::string& why);

// Closes the client as a reset, and logs why.
void Reset_Client(Server& server, const Client_Pointer& client, const std::string& why);

// Closes every open connection with why; with reset, as a reset.
void Drop_Stream_Clients(Server& server, const std::string& why, bool reset);

// The open connections now, so a walk over them may close some.
std::vector<Client_Pointer> Open_Stream_Clients(Server& server);

// Empties a buffer whose bytes are written, giving back what it grew past
// Kept_Buffer_Size.
void Release_Buffer(std::string& buffer);
