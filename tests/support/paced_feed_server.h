// A loopback line server for the load tests: from the moment it accepts a
// connection it feeds it lines that the test makes, either at a steady number
// of lines per second or as fast as the client takes them, until Stop_Feed.
// It counts what it has written, so that a test can tell whether the client let
// the whole feed through or held it back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Paced_Feed_Server {
 public:
  // Appends the line with this serial, its line feed included, to out. Called
  // on the server's thread just before the line is written, so a line may
  // carry the time it was sent.
  using Line_Maker = std::function<void(std::uint64_t serial, std::string& out)>;

  // A lines_per_second of 0 feeds as fast as the client takes the lines. A
  // server that is not reading takes nothing the client sends, with small
  // receive buffers, so the client's sends stall soon.
  Paced_Feed_Server(std::uint16_t port, Line_Maker make_line, std::size_t lines_per_second,
                    bool reading = true);
  ~Paced_Feed_Server();
  Paced_Feed_Server(const Paced_Feed_Server&) = delete;
  Paced_Feed_Server& operator=(const Paced_Feed_Server&) = delete;

  // Makes no further line; the connections stay open and fall quiet.
  void Stop_Feed();

  // Lines and bytes written so far: taken by the client or by the system's
  // buffers, which hold at most a few megabytes of what it has not read.
  std::uint64_t Lines_Written() const;
  std::uint64_t Bytes_Written() const;

  // Waits until count connections have been accepted; false on time-out.
  bool Wait_For_Connections(std::size_t count,
                            std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
