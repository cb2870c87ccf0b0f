// What the fake servers share: a listener on loopback, served by one thread,
// the connections it accepts, the lock and signal over what a fake records
// for the test, and the orderly end. A fake holds one and keeps only its
// protocol: what it does with a connection and what it records.
#pragma once

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using Socket_Pointer = std::shared_ptr<asio::ip::tcp::socket>;

class Loopback_Server {
 public:
  // Once Start has run, these are touched on the runner thread alone.
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  // Every connection accepted and not dropped, oldest first, so that Stop
  // can close them all.
  std::vector<Socket_Pointer> sockets;

  // Gives the connections accepted from now on small receive buffers, for a
  // server that is not reading: a client's sends stall soon.
  void Shrink_Receive_Buffers() {
    constexpr int Small_Receive_Buffer = 4096;
    acceptor.set_option(asio::socket_base::receive_buffer_size(Small_Receive_Buffer));
  }

  // Opens the acceptor on 127.0.0.1:port, ready to accept; port 0 takes
  // whichever port the system gives, which Port tells.
  void Listen(std::uint16_t port) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
  }

  std::uint16_t Port() const { return acceptor.local_endpoint().port(); }

  // Starts the runner thread, which accepts connections one after another
  // until Stop: each is added to sockets, then handed to take. The fake
  // must call Stop before anything take uses goes away.
  void Start(std::function<void(const Socket_Pointer&)> take) {
    take_ = std::move(take);
    Accept();
    runner_ = std::thread([this] { io.run(); });
  }

  // Closes the acceptor and every connection on the runner thread, then
  // waits for that thread: io.run() returns once the last handler has run,
  // so nothing is left behind.
  void Stop() {
    asio::post(io, [this] {
      std::error_code ignored;
      acceptor.close(ignored);
      for (auto& socket : sockets) socket->close(ignored);
    });
    runner_.join();
    sockets.clear();
  }

  // Runs action on the runner thread and waits for it.
  void Run(const std::function<void()>& action) {
    std::promise<void> done;
    asio::post(io, [&] {
      action();
      done.set_value();
    });
    done.get_future().wait();
  }

  // Closes a connection the fake is done with and forgets it; runner thread
  // only.
  void Drop(const Socket_Pointer& socket) {
    std::error_code ignored;
    socket->close(ignored);
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
  }

  // Runs change over the fake's recorded state under the lock, then wakes
  // every Wait_Until.
  template <typename Change>
  void Record(Change&& change) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      change();
    }
    changed_.notify_all();
  }

  // What look returns, read under the lock.
  template <typename Look>
  auto Recorded(Look&& look) const {
    std::lock_guard<std::mutex> hold(lock_);
    return look();
  }

  // Waits until ready, read under the lock, holds; false if it still does not
  // once limit has passed.
  template <typename Ready>
  bool Wait_Until(Ready&& ready, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, limit, std::forward<Ready>(ready));
  }

 private:
  void Accept() {
    auto socket = std::make_shared<asio::ip::tcp::socket>(io);
    acceptor.async_accept(*socket, [this, socket](std::error_code error) {
      if (error) return;
      sockets.push_back(socket);
      take_(socket);
      Accept();
    });
  }

  std::function<void(const Socket_Pointer&)> take_;
  std::thread runner_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
};
