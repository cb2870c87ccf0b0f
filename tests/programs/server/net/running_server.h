// Both sides of orvanta-server run in the test's process on ports the system
// picks, with the loopback client calls that reach them: the tests of each
// side share them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/log.h"
#include "server/net/server.h"

// How long a client of these tests waits for an answer that should come at
// once; far above what a loaded machine needs, far below a hang.
inline constexpr int Answer_Wait_S = 5;

inline std::uint16_t Listen_On_Loopback(asio::ip::tcp::acceptor& acceptor) {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol());
  acceptor.bind(endpoint);
  acceptor.listen();
  return acceptor.local_endpoint().port();
}

// Both sides of a synthetic-data server, each listener's io_context run on
// a thread of its own (one thread when both share one).
struct Running_Server {
  Running_Server() {
    Set_Logging(false);
    http_port = Listen_On_Loopback(server.http_acceptor);
    stream_port = Listen_On_Loopback(server.stream_acceptor);
    Start_Http_Side(server);
    Start_Stream_Side(server);
    for (asio::io_context* io : Contexts()) threads.emplace_back([io] { io->run(); });
  }
  ~Running_Server() {
    for (asio::io_context* io : Contexts()) io->stop();
    for (std::thread& thread : threads) thread.join();
    server.workers.stop();
    server.workers.join();
  }
  Running_Server(const Running_Server&) = delete;
  Running_Server& operator=(const Running_Server&) = delete;

  std::vector<asio::io_context*> Contexts() {
    auto* stream_io =
        &static_cast<asio::io_context&>(server.stream_acceptor.get_executor().context());
    if (stream_io == &server.io) return {&server.io};
    return {&server.io, stream_io};
  }

  Server server;
  std::uint16_t http_port = 0;
  std::uint16_t stream_port = 0;
  std::vector<std::thread> threads;
};

// Tasks that hold threads until released; released at the latest when the
// gate goes, so a failed test still ends.
struct Gate {
  ~Gate() { Open(); }
  void Hold(const asio::any_io_executor& executor) { asio::post(executor, Holder()); }
  void Hold(asio::thread_pool& pool) { asio::post(pool, Holder()); }
  void Open() {
    if (!opened) opened_promise.set_value();
    opened = true;
  }
  std::function<void()> Holder() {
    return [opened = opened_future] { opened.wait(); };
  }
  std::promise<void> opened_promise;
  std::shared_future<void> opened_future = opened_promise.get_future().share();
  bool opened = false;
};

// A connected loopback client whose receives give up after wait_s; with a
// receive_buffer, its buffer is set that small before the connect, so the
// window the server sees is small.
inline int Connect_Client(std::uint16_t port, int wait_s, int receive_buffer = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receive_buffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  timeval wait{wait_s, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

inline void Send_All(int fd, const std::string& text) {
  EXPECT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// What arrives until the server closes, or until a receive waits too long.
inline std::string Receive_All(int fd) {
  std::string received;
  char chunk[65536];
  ssize_t count;
  while ((count = recv(fd, chunk, sizeof chunk, 0)) > 0) received.append(chunk, count);
  close(fd);
  return received;
}

inline std::string Get_Request(const std::string& target) {
  return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
}

// The status line of an answer.
inline std::string Status_Of(const std::string& answer) {
  return answer.substr(0, answer.find('\r'));
}
