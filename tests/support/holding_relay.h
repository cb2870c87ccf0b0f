// A loopback relay for the end-to-end tests: it passes each connection on to
// an upstream server and the answer back, and, as some relays and keep-alive
// servers do, keeps the client's connection open once the upstream has
// closed; it closes the upstream connection when the client leaves.
#pragma once

#include <cstdint>
#include <memory>

class Holding_Relay {
 public:
  Holding_Relay(std::uint16_t port, std::uint16_t upstream_port);
  ~Holding_Relay();
  Holding_Relay(const Holding_Relay&) = delete;
  Holding_Relay& operator=(const Holding_Relay&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
