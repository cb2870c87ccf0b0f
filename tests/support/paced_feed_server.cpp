#include "tests/support/paced_feed_server.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <vector>

#include "tests/support/loopback_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// The most bytes one write carries: a paced feed that fell behind catches up
// in writes of this size, each with lines made just before it.
constexpr std::size_t Chunk_Limit = 64 * 1024;
// How often a paced feed tops up what it owes.
constexpr auto Pace_Tick = std::chrono::milliseconds(5);
constexpr std::size_t Read_Size = 4096;

}  // namespace

struct Paced_Feed_Server::State : std::enable_shared_from_this<State> {
  // One connection's feed; touched on the runner thread alone.
  struct Flow {
    Socket_Pointer socket;
    Clock::time_point start;
    std::uint64_t lines_made = 0;
    std::string chunk;
    std::uint64_t chunk_lines = 0;
    bool writing = false;
    std::array<char, Read_Size> input;
  };
  using Flow_Pointer = std::shared_ptr<Flow>;

  // loopback.sockets holds the open flows' sockets only.
  Loopback_Server loopback;
  asio::steady_timer pace{loopback.io};
  Line_Maker make_line;
  std::size_t lines_per_second = 0;
  bool reading = true;
  // Runner thread only.
  bool feeding = true;
  std::uint64_t next_serial = 0;
  std::vector<Flow_Pointer> flows;

  std::atomic<std::uint64_t> lines_written{0};
  std::atomic<std::uint64_t> bytes_written{0};
  std::size_t connections = 0;  // guarded by loopback's lock

  void Take(const Socket_Pointer& socket) {
    auto flow = std::make_shared<Flow>();
    flow->socket = socket;
    flow->start = Clock::now();
    flows.push_back(flow);
    loopback.Record([&] { ++connections; });
    // A flow that is not read notices the client's leaving by its writes.
    if (reading) Read(flow);
    Pump(flow);
  }

  // Takes and drops what the client sends, to notice when it leaves.
  void Read(const Flow_Pointer& flow) {
    flow->socket->async_read_some(
        asio::buffer(flow->input),
        [self = shared_from_this(), flow](std::error_code error, std::size_t) {
          if (error) {
            self->Drop(flow);
            return;
          }
          self->Read(flow);
        });
  }

  // The lines the flow's pace owes by now; without a pace, no end of them.
  std::uint64_t Lines_Owed(const Flow& flow) const {
    if (lines_per_second == 0) return UINT64_MAX;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - flow.start);
    const auto due = static_cast<std::uint64_t>(elapsed.count()) * lines_per_second / 1000000;
    return due > flow.lines_made ? due - flow.lines_made : 0;
  }

  // Writes the next chunk the flow owes, unless a write is under way.
  void Pump(const Flow_Pointer& flow) {
    if (!feeding || flow->writing || !flow->socket->is_open()) return;
    const std::uint64_t owed = Lines_Owed(*flow);
    if (owed == 0) return;
    flow->chunk.clear();
    flow->chunk_lines = 0;
    while (flow->chunk_lines < owed && flow->chunk.size() < Chunk_Limit) {
      make_line(next_serial++, flow->chunk);
      ++flow->chunk_lines;
    }
    flow->lines_made += flow->chunk_lines;
    flow->writing = true;
    asio::async_write(*flow->socket, asio::buffer(flow->chunk),
                      [self = shared_from_this(), flow](std::error_code error, std::size_t) {
                        flow->writing = false;
                        if (error) {
                          self->Drop(flow);
                          return;
                        }
                        self->lines_written += flow->chunk_lines;
                        self->bytes_written += flow->chunk.size();
                        self->Pump(flow);
                      });
  }

  void Tick() {
    pace.expires_after(Pace_Tick);
    pace.async_wait([self = shared_from_this()](std::error_code error) {
      if (error || !self->feeding) return;
      for (const Flow_Pointer& flow : self->flows) self->Pump(flow);
      self->Tick();
    });
  }

  void Drop(const Flow_Pointer& flow) {
    loopback.Drop(flow->socket);
    flows.erase(std::remove(flows.begin(), flows.end(), flow), flows.end());
  }
};

Paced_Feed_Server::Paced_Feed_Server(std::uint16_t port, Line_Maker make_line,
                                     std::size_t lines_per_second, bool reading)
    : state_(std::make_shared<State>()) {
  state_->make_line = std::move(make_line);
  state_->lines_per_second = lines_per_second;
  state_->reading = reading;
  state_->loopback.Listen(port);
  if (!reading) state_->loopback.Shrink_Receive_Buffers();
  if (lines_per_second > 0) state_->Tick();
  state_->loopback.Start(
      [state = state_.get()](const Socket_Pointer& socket) { state->Take(socket); });
}

Paced_Feed_Server::~Paced_Feed_Server() {
  Stop_Feed();
  state_->loopback.Stop();
  state_->flows.clear();
}

void Paced_Feed_Server::Stop_Feed() {
  state_->loopback.Run([&] {
    state_->feeding = false;
    state_->pace.cancel();
  });
}

std::uint64_t Paced_Feed_Server::Lines_Written() const { return state_->lines_written; }

std::uint64_t Paced_Feed_Server::Bytes_Written() const { return state_->bytes_written; }

bool Paced_Feed_Server::Wait_For_Connections(std::size_t count,
                                             std::chrono::milliseconds limit) const {
  return state_->loopback.Wait_Until([&] { return state_->connections >= count; }, limit);
}
