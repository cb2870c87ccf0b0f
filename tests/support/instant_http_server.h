// A loopback HTTP server for the stress, soak and reload tests: it answers
// each request at once with what a responder makes of the request's target,
// closes each connection as soon as it is done with it, and keeps counts
// only, so it serves any number of exchanges in constant memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct Http_Reply {
  std::string text;  // written whole, at once
  // Keep the connection open and silent after the text until the client
  // leaves, instead of closing it.
  bool hold = false;
};

// Makes the reply to one request from its target (the text between "GET "
// and " HTTP/1.0"). Runs on the server's thread.
using Http_Responder = std::function<Http_Reply(const std::string& target)>;

// Status 200 with the target and a line feed as the body, so that an answer
// shows which request it answers.
Http_Reply Echo_Target(const std::string& target);

class Instant_Http_Server {
 public:
  explicit Instant_Http_Server(std::uint16_t port, Http_Responder responder = Echo_Target);
  ~Instant_Http_Server();
  Instant_Http_Server(const Instant_Http_Server&) = delete;
  Instant_Http_Server& operator=(const Instant_Http_Server&) = delete;

  // Requests read so far.
  std::size_t Requests() const;
  // Waits until count requests have been read; false on time-out.
  bool Wait_For_Requests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
