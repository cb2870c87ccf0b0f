// Bare POSIX sockets: the suite runs on Linux only, and its server must cost
// as little per request as it can.
#include "bench/bench_server.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The longest request read; the library's longest is about 1 KiB.
constexpr std::size_t Request_Limit = 8192;
// How often a wait looks at the stop flag.
constexpr int Poll_Slice_Ms = 50;
// No request, send or held exchange lasts longer than this.
constexpr auto Io_Limit = std::chrono::seconds(10);
constexpr int Listen_Backlog = 16;
constexpr const char* Symbol_Field = "symbol=";
constexpr const char* Body_Symbol_Prefix = "B";

std::atomic<bool> stopping{false};
std::atomic<std::size_t> held_requests{0};
int listener = -1;
std::thread runner;
// Written before the thread starts, read-only after.
std::map<std::size_t, std::string> replies;
const std::string Not_Found = "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\n";

using Clock = std::chrono::steady_clock;

// Printable bytes in lines of 60, so a body looks like the data server's.
std::string Make_Reply(std::size_t body_bytes) {
  static const std::string line = "0123456789;0123456789;0123456789;0123456789;0123456789;0123\n";
  std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
  const std::size_t length = reply.size() + body_bytes;
  reply.reserve(length);
  while (reply.size() + line.size() <= length) reply += line;
  reply.append(line, 0, length - reply.size());
  return reply;
}

// Waits until fd is readable, the deadline passes or the server stops.
bool Wait_Readable(int fd, Clock::time_point deadline) {
  while (!stopping.load() && Clock::now() < deadline) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, Poll_Slice_Ms) > 0) return true;
  }
  return false;
}

// The symbol of the request's query line, or an empty text.
std::string Symbol_Of(const char* request) {
  const char* field = std::strstr(request, Symbol_Field);
  if (field == nullptr) return "";
  field += std::strlen(Symbol_Field);
  return std::string(field, std::strcspn(field, "& \r\n"));
}

const std::string& Reply_For(const std::string& symbol) {
  if (symbol.rfind(Body_Symbol_Prefix, 0) != 0) return Not_Found;
  const auto found = replies.find(std::strtoull(symbol.c_str() + 1, nullptr, 10));
  return found != replies.end() ? found->second : Not_Found;
}

// Keeps the connection open and silent until the client leaves.
void Hold(int fd) {
  held_requests.fetch_add(1);
  const auto deadline = Clock::now() + Io_Limit;
  char drain[256];
  while (Wait_Readable(fd, deadline)) {
    if (recv(fd, drain, sizeof drain, 0) <= 0) return;
  }
}

void Serve(int fd) {
  const auto deadline = Clock::now() + Io_Limit;
  char request[Request_Limit + 1];
  std::size_t length = 0;
  for (;;) {
    if (length == Request_Limit || !Wait_Readable(fd, deadline)) return;
    const ssize_t got = recv(fd, request + length, Request_Limit - length, 0);
    if (got <= 0) return;
    length += static_cast<std::size_t>(got);
    request[length] = '\0';
    if (std::strstr(request, "\r\n\r\n") != nullptr) break;
  }
  const std::string symbol = Symbol_Of(request);
  if (symbol == Hold_Symbol) {
    Hold(fd);
    return;
  }
  const std::string& reply = Reply_For(symbol);
  std::size_t sent = 0;
  while (sent < reply.size() && !stopping.load()) {
    const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void Run() {
  while (!stopping.load()) {
    pollfd wait{listener, POLLIN, 0};
    if (poll(&wait, 1, Poll_Slice_Ms) <= 0) continue;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const timeval send_limit{static_cast<time_t>(Io_Limit.count()), 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    Serve(fd);
    close(fd);
  }
}

}  // namespace

bool Start_Bench_Server(std::uint16_t port, const std::size_t* body_sizes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) replies[body_sizes[i]] = Make_Reply(body_sizes[i]);
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, Listen_Backlog) != 0) {
    close(listener);
    listener = -1;
    return false;
  }
  stopping.store(false);
  runner = std::thread(Run);
  return true;
}

void Stop_Bench_Server() {
  if (listener < 0) return;
  stopping.store(true);
  runner.join();
  close(listener);
  listener = -1;
  replies.clear();
}

std::string Body_Target(std::size_t bytes) {
  return "/mt5/bench.php?" + std::string(Symbol_Field) + Body_Symbol_Prefix + std::to_string(bytes);
}

std::size_t Held_Requests() { return held_requests.load(); }
