// A loopback line server for the stress, soak and reload tests: it streams
// lines "<key> <serial>\n" as fast as the client takes them, the keys taken
// in turn from a list and the serial counting up across all connections, so
// every line is unique and names the key it belongs to. It records the bytes
// it receives and closes each connection once the client has left.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Flood_Stream_Server {
 public:
  // With endless set, every connection is flooded from its acceptance until it
  // ends; otherwise lines go out only when Send_Lines asks for them.
  Flood_Stream_Server(std::uint16_t port, std::vector<std::string> keys, bool endless);
  ~Flood_Stream_Server();
  Flood_Stream_Server(const Flood_Stream_Server&) = delete;
  Flood_Stream_Server& operator=(const Flood_Stream_Server&) = delete;

  // The key of the line with this serial.
  const std::string& Key_Of(std::uint64_t serial) const;

  // Queues count lines, then the text, to the newest connection.
  void Send_Lines(std::size_t count, const std::string& then);

  // Bytes received from every connection, in order of arrival.
  std::string Received() const;
  // Waits until size bytes have arrived; false on time-out.
  bool Wait_For_Received(std::size_t size,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  std::size_t Connections() const;
  // Waits until count connections have been accepted; false on time-out.
  bool Wait_For_Connections(std::size_t count,
                            std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
