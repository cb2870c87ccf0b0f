/*
 * Floods clients with numbered lines as fast as they take them, and records what they send back.
 * Each connection has a Flow that holds its debt of lines; Pump turns part of the debt into one
 * chunk, writes it, and is called again when the write completes, until nothing is owed. An
 * endless server starts each flow with a debt that never shrinks, while otherwise Send_Lines adds
 * to the newest flow's debt. All flows draw serials from one counter, so no two lines carry the
 * same number, and a line's key follows from its serial alone.
 */
#include "tests/support/flood_stream_server.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <cstdio>
#include <limits>

#include "tests/support/loopback_server.h"

namespace {

// Lines per write: enough to keep the client's receives full.
constexpr std::size_t Lines_Per_Write = 2048;
constexpr std::size_t Read_Size = 4096;
constexpr std::size_t Endless = std::numeric_limits<std::size_t>::max();

}  // namespace

struct Flood_Stream_Server::State : std::enable_shared_from_this<State> {
  // One connection's flood; touched on the runner thread alone.
  struct Flow {
    Socket_Pointer socket;
    std::size_t lines_owed = 0;
    std::string then;  // goes out once the owed lines have
    // Must stay unchanged while a write is under way, as the write reads straight from it; writing
    // guards this.
    std::string chunk;
    bool writing = false;
    std::array<char, Read_Size> input;
  };
  using Flow_Pointer = std::shared_ptr<Flow>;

  // loopback.sockets holds the open flows' sockets only.
  Loopback_Server loopback;
  std::vector<std::string> keys;
  bool endless = false;
  std::uint64_t next_serial = 0;  // runner thread only
  std::vector<Flow_Pointer> flows;
  // Guarded by loopback's lock.
  std::string received;
  std::size_t connections = 0;

  void Take(const Socket_Pointer& socket) {
    auto flow = std::make_shared<Flow>();
    flow->socket = socket;
    flow->lines_owed = endless ? Endless : 0;
    flows.push_back(flow);
    loopback.Record([&] { ++connections; });
    // The pending read also notices a client that leaves while nothing is being written.
    Read(flow);
    Pump(flow);
  }

  void Read(const Flow_Pointer& flow) {
    flow->socket->async_read_some(
        asio::buffer(flow->input),
        [self = shared_from_this(), flow](std::error_code error, std::size_t size) {
          if (error) {
            self->Drop(flow);
            return;
          }
          self->loopback.Record([&] { self->received.append(flow->input.data(), size); });
          self->Read(flow);
        });
  }

  // Writes the next chunk of what the flow owes, unless a write is under way.
  void Pump(const Flow_Pointer& flow) {
    // Returning during a write loses nothing: its completion calls Pump again, which picks up any
    // debt added meanwhile.
    if (flow->writing || !flow->socket->is_open()) return;
    flow->chunk.clear();
    char line[64];
    for (std::size_t i = 0; i < Lines_Per_Write && flow->lines_owed > 0; ++i) {
      const std::uint64_t serial = next_serial++;
      // With eight keys, serial 10 takes keys[2], giving "FLOOD002 0000000010" and a newline: 20
      // bytes, or 40960 for a full chunk. A key may have at most 51 characters to fit in line with
      // a ten-digit serial, and keys must not be empty.
      const int length =
          std::snprintf(line, sizeof line, "%s %010llu\n", keys[serial % keys.size()].c_str(),
                        static_cast<unsigned long long>(serial));
      flow->chunk.append(line, static_cast<std::size_t>(length));
      if (flow->lines_owed != Endless) --flow->lines_owed;
    }
    // The closing text shares the chunk with the last lines. For 3000 owed lines, the first write
    // carries 2048 and the second 952 followed by the text, which is cleared so that it goes out
    // once.
    if (flow->lines_owed == 0) {
      flow->chunk += flow->then;
      flow->then.clear();
    }
    // Nothing left to send: writing stays false, so a later Send_Lines can start the flow again.
    if (flow->chunk.empty()) return;
    flow->writing = true;
    asio::async_write(*flow->socket, asio::buffer(flow->chunk),
                      [self = shared_from_this(), flow](std::error_code error, std::size_t) {
                        // Cleared before Pump, which would otherwise return at once and stall the
                        // flow.
                        flow->writing = false;
                        if (error) {
                          self->Drop(flow);
                          return;
                        }
                        self->Pump(flow);
                      });
  }

  // A flow's read and write can both fail, so this may run twice; the second time there is nothing
  // left to erase. The calling handler holds its own pointer, so the flow survives the erase.
  void Drop(const Flow_Pointer& flow) {
    loopback.Drop(flow->socket);
    flows.erase(std::remove(flows.begin(), flows.end(), flow), flows.end());
  }
};

Flood_Stream_Server::Flood_Stream_Server(std::uint16_t port, std::vector<std::string> keys,
                                         bool endless)
    : state_(std::make_shared<State>()) {
  state_->keys = std::move(keys);
  state_->endless = endless;
  state_->loopback.Listen(port);
  state_->loopback.Start(
      [state = state_.get()](const Socket_Pointer& socket) { state->Take(socket); });
}

Flood_Stream_Server::~Flood_Stream_Server() {
  // Handlers use flows without a lock, so it is cleared only after the stop.
  state_->loopback.Stop();
  state_->flows.clear();
}

const std::string& Flood_Stream_Server::Key_Of(std::uint64_t serial) const {
  // Uses the same rule as Pump, so it also answers for serials not sent yet. It takes no lock
  // because keys does not change after construction.
  return state_->keys[serial % state_->keys.size()];
}

void Flood_Stream_Server::Send_Lines(std::size_t count, const std::string& then) {
  state_->loopback.Run([&] {
    if (state_->flows.empty()) return;
    const State::Flow_Pointer& flow = state_->flows.back();
    // Returns without waiting for the lines to go out. If 5000 lines with "A" are still partly
    // owed when 5 with "B" are added, "AB" follows the last of them all.
    flow->lines_owed += count;
    flow->then += then;
    state_->Pump(flow);
  });
}

std::string Flood_Stream_Server::Received() const {
  return state_->loopback.Recorded([&] { return state_->received; });
}

bool Flood_Stream_Server::Wait_For_Received(std::size_t size,
                                            std::chrono::milliseconds limit) const {
  return state_->loopback.Wait_Until([&] { return state_->received.size() >= size; }, limit);
}

std::size_t Flood_Stream_Server::Connections() const {
  return state_->loopback.Recorded([&] { return state_->connections; });
}

bool Flood_Stream_Server::Wait_For_Connections(std::size_t count,
                                               std::chrono::milliseconds limit) const {
  return state_->loopback.Wait_Until([&] { return state_->connections >= count; }, limit);
}
