// A loopback line-protocol server for the end-to-end tests: it records the
// bytes it receives, counts connections, and writes to, closes or resets its
// newest connection on cue.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Fake_Stream_Server {
 public:
  // A server that is not reading takes no bytes from its connections, with
  // small receive buffers, until Start_Reading.
  explicit Fake_Stream_Server(std::uint16_t port, bool reading = true);
  ~Fake_Stream_Server();
  Fake_Stream_Server(const Fake_Stream_Server&) = delete;
  Fake_Stream_Server& operator=(const Fake_Stream_Server&) = delete;

  // Bytes received from every connection, in order of arrival.
  std::string Received() const;
  // Bytes received from one connection, by order of acceptance.
  std::string Received_On(std::size_t connection) const;
  void Start_Reading();
  // Waits until size bytes have arrived; false on time-out.
  bool Wait_For_Received(std::size_t size,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  // Waits until size bytes have arrived on one connection; false on time-out.
  bool Wait_For_Received_On(std::size_t connection, std::size_t size,
                            std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  std::size_t Connections() const;
  // Waits until count connections have been accepted; false on time-out.
  bool Wait_For_Connections(std::size_t count,
                            std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // The client-side port of each connection, in order of acceptance.
  std::vector<std::uint16_t> Peer_Ports() const;

  // Writes chunk whole to the newest connection; returns once it is written.
  // The client may still take it in several receives, or together with the
  // next chunk: a test that needs separate receives waits for the first
  // chunk's effect before sending the next.
  void Send(const std::string& chunk);
  // Ends the newest connection in an orderly way (the client reads the end
  // of the stream after what was sent).
  void Close();
  // Ends the newest connection abortively (the client's receive fails).
  void Reset();

 private:
  struct State;
  std::shared_ptr<State> state_;
};
