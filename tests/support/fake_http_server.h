// A loopback HTTP server for the end-to-end tests: it records each raw
// request and plays one scripted answer per connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Http_Script {
  enum class Ending {
    Close,    // orderly close after the last chunk
    Reset,    // abortive close (RST) after the last chunk
    Hold,     // keep the connection open and silent until the server stops
    Endless,  // keep writing filler bytes until the client goes
  };
  // Each chunk is written on its own, after a pause.
  std::vector<std::string> chunks;
  Ending ending = Ending::Close;
  // Before each chunk and before the ending.
  std::chrono::milliseconds pause{30};
  // Bytes written after the chunks, at once, before the ending: a large body
  // that no script needs to hold in memory.
  std::size_t filler_bytes = 0;
};

// Answers with status 200 and body.
Http_Script Ok_Answer(const std::string& body);
// The same with a Content-Length of the body's size.
Http_Script Framed_Answer(const std::string& body);

class Fake_Http_Server {
 public:
  // Port 0 listens on a port the system gives.
  explicit Fake_Http_Server(std::uint16_t port);
  ~Fake_Http_Server();
  Fake_Http_Server(const Fake_Http_Server&) = delete;
  Fake_Http_Server& operator=(const Fake_Http_Server&) = delete;

  // Scripts are played one per connection, in order; once they run out, every
  // connection gets Ok_Answer("default\n").
  void Add_Script(Http_Script script);
  // Raw requests received so far, in order of arrival.
  std::vector<std::string> Requests() const;
  // Waits until count requests have arrived; false on time-out.
  bool Wait_For_Requests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  std::size_t Connections() const;
  std::uint16_t Port() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
