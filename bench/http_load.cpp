#include "bench/http_load.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An exchange that takes longer than this is a failure.
constexpr auto Exchange_Limit = std::chrono::seconds(5);
// How long a server may take to listen; a large --data file is read first.
constexpr auto Start_Limit = std::chrono::seconds(60);
constexpr std::size_t Receive_Size = 65536;
constexpr int Poll_Slice_Ms = 10;
// The loopback addresses clients connect from, 127.0.1.1 on.
constexpr std::uint32_t Source_Address_First = 0x7F000101;
constexpr std::uint32_t Source_Address_Count = 16;
// Each a Fetch of at most Exchange_Limit.
constexpr int Settle_Attempts = 24;

// What is wrong with a whole answer: its status, its framing, its length.
std::string Check_Answer(const Exchange& exchange) {
  const std::string& answer = exchange.received;
  if (answer.compare(0, 7, "HTTP/1.") != 0) return "no status line";
  if (answer.compare(8, 5, " 200 ") != 0) return "status " + answer.substr(9, 3);
  const std::size_t head = answer.find("\r\n\r\n");
  if (head == std::string::npos) return "short head";
  std::string lower = answer.substr(0, head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t length = lower.find("content-length:");
  const std::size_t body = answer.size() - head - 4;
  if (length != std::string::npos &&
      std::strtoull(lower.c_str() + length + 15, nullptr, 10) != body) {
    return "short body";
  }
  if (exchange.expected_body != 0 && body != exchange.expected_body) return "wrong body length";
  return "";
}

void Finish(Exchange& exchange, const std::string& failure) {
  exchange.end = Clock::now();
  exchange.failure = failure;
  if (exchange.fd >= 0) close(exchange.fd);
  exchange.fd = -1;
  exchange.stage = Exchange::Stage::Idle;
}

void Begin(Exchange& exchange, std::uint16_t port) {
  exchange.start = Clock::now();
  exchange.sent = 0;
  exchange.received.clear();
  exchange.failure.clear();
  exchange.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (exchange.fd < 0) return Finish(exchange, "socket");
  // The clients come from several loopback addresses in turn, as a real
  // server's come from several hosts; the port is chosen at connect, so the
  // addresses share the ephemeral ports.
  thread_local std::uint32_t next_source = 0;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  source.sin_addr.s_addr = htonl(Source_Address_First + next_source++ % Source_Address_Count);
  const int late_port = 1;
  setsockopt(exchange.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late_port, sizeof late_port);
  bind(exchange.fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(exchange.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    exchange.stage = Exchange::Stage::Sending;
  } else if (errno == EINPROGRESS) {
    exchange.stage = Exchange::Stage::Connecting;
  } else {
    Finish(exchange, "connect");
  }
}

short Events_Of(const Exchange& exchange) {
  return exchange.stage == Exchange::Stage::Receiving ? POLLIN : POLLOUT;
}

void Advance(Exchange& exchange) {
  if (exchange.stage == Exchange::Stage::Connecting) {
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(exchange.fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error == EINPROGRESS) return;
    if (error != 0) return Finish(exchange, "connect");
    exchange.stage = Exchange::Stage::Sending;
  }
  if (exchange.stage == Exchange::Stage::Sending) {
    const std::string& request = *exchange.request;
    const ssize_t sent = send(exchange.fd, request.data() + exchange.sent,
                              request.size() - exchange.sent, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      return Finish(exchange, "send");
    }
    exchange.sent += static_cast<std::size_t>(sent);
    if (exchange.sent == request.size()) exchange.stage = Exchange::Stage::Receiving;
    return;
  }
  char buffer[Receive_Size];
  while (true) {
    const ssize_t got = recv(exchange.fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      exchange.received.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) return Finish(exchange, Check_Answer(exchange));
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    return Finish(exchange, "reset");
  }
}

// Polls the exchanges in flight once, for at most Poll_Slice_Ms, and moves
// each on; an exchange over its limit fails. Calls done for each one that
// ended.
template <typename Done>
void Poll_Once(std::vector<Exchange>& exchanges, Done done) {
  std::vector<pollfd> waits;
  std::vector<std::size_t> owners;
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    if (exchanges[i].stage == Exchange::Stage::Idle) continue;
    waits.push_back({exchanges[i].fd, Events_Of(exchanges[i]), 0});
    owners.push_back(i);
  }
  if (waits.empty()) return;
  poll(waits.data(), waits.size(), Poll_Slice_Ms);
  const Clock::time_point now = Clock::now();
  for (std::size_t k = 0; k < waits.size(); ++k) {
    Exchange& exchange = exchanges[owners[k]];
    if (waits[k].revents != 0) {
      Advance(exchange);
    } else if (now - exchange.start > Exchange_Limit) {
      Finish(exchange, "timeout");
    }
    if (exchange.stage == Exchange::Stage::Idle) done(exchange);
  }
}

double Ms_Of(const Exchange& exchange) {
  return std::chrono::duration<double, std::milli>(exchange.end - exchange.start).count();
}

}  // namespace

std::string Request_For(const std::string& target, std::uint16_t port) {
  return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\n\r\n";
}

std::string Body_Of(const std::string& answer) {
  const std::size_t head = answer.find("\r\n\r\n");
  return head == std::string::npos ? std::string() : answer.substr(head + 4);
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(
      values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())));
  return values[at];
}

std::size_t Failed(const Point& point) {
  std::size_t failed = 0;
  for (const auto& [reason, count] : point.failures) failed += count;
  return failed;
}

Point Load(std::uint16_t port, const std::string& target, std::size_t body, int clients,
           double seconds) {
  const std::string request = Request_For(target, port);
  std::vector<Exchange> exchanges(static_cast<std::size_t>(clients));
  Point point;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const auto done = [&point](const Exchange& exchange) {
    if (exchange.failure.empty()) {
      ++point.answers;
      point.latencies_ms.push_back(Ms_Of(exchange));
    } else {
      ++point.failures[exchange.failure];
    }
  };
  while (true) {
    const bool going = Clock::now() < end;
    bool busy = false;
    for (Exchange& exchange : exchanges) {
      if (exchange.stage == Exchange::Stage::Idle && going) {
        exchange.request = &request;
        exchange.expected_body = body;
        Begin(exchange, port);
        if (exchange.stage == Exchange::Stage::Idle) done(exchange);
      }
      busy = busy || exchange.stage != Exchange::Stage::Idle;
    }
    if (!busy && !going) break;
    Poll_Once(exchanges, done);
  }
  point.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return point;
}

Burst_Result Quote_Behind(std::uint16_t port, const std::string& bulky, int burst,
                          const std::string& quote_target, int rounds) {
  const std::string bulky_request = Request_For(bulky, port);
  const std::string quote_request = Request_For(quote_target, port);
  Burst_Result result;
  for (int round = 0; round < rounds; ++round) {
    std::vector<Exchange> exchanges(static_cast<std::size_t>(burst) + 1);
    Exchange& quote = exchanges.back();
    quote.request = &quote_request;
    const Clock::time_point burst_start = Clock::now();
    Clock::time_point burst_end = burst_start;
    bool quote_asked = false;
    int open = burst;
    const auto done = [&](const Exchange& exchange) {
      --open;
      if (!exchange.failure.empty()) ++result.failed;
      if (&exchange == &quote) {
        result.quote_ms.push_back(Ms_Of(exchange));
      } else {
        burst_end = std::max(burst_end, exchange.end);
      }
    };
    for (int i = 0; i < burst; ++i) {
      Exchange& exchange = exchanges[static_cast<std::size_t>(i)];
      exchange.request = &bulky_request;
      Begin(exchange, port);
      if (exchange.stage == Exchange::Stage::Idle) done(exchange);
    }
    while (open > 0 || !quote_asked) {
      if (!quote_asked) {
        // The quote goes once every bulky request is written.
        bool written = true;
        for (int i = 0; i < burst; ++i) {
          const Exchange& exchange = exchanges[static_cast<std::size_t>(i)];
          written = written && (exchange.stage == Exchange::Stage::Receiving ||
                                exchange.stage == Exchange::Stage::Idle);
        }
        if (written) {
          quote_asked = true;
          ++open;
          Begin(quote, port);
          if (quote.stage == Exchange::Stage::Idle) done(quote);
        }
      }
      Poll_Once(exchanges, done);
    }
    result.burst_ms.push_back(
        std::chrono::duration<double, std::milli>(burst_end - burst_start).count());
  }
  return result;
}

Child Spawn(const std::vector<std::string>& arguments, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

void Stop(Child& child) {
  if (child.pid <= 0) return;
  kill(child.pid, SIGTERM);
  int status = 0;
  waitpid(child.pid, &status, 0);
  child.pid = -1;
}

std::string Fetch(std::uint16_t port, const std::string& target) {
  std::vector<Exchange> exchanges(1);
  const std::string request = Request_For(target, port);
  exchanges[0].request = &request;
  Begin(exchanges[0], port);
  std::string answer;
  bool over = exchanges[0].stage == Exchange::Stage::Idle;
  while (!over) {
    Poll_Once(exchanges, [&](const Exchange& exchange) {
      over = true;
      if (exchange.failure.empty()) answer = exchange.received;
    });
  }
  return answer;
}

void Settle(std::uint16_t port, const std::string& one_bar) {
  for (int attempt = 0; attempt < Settle_Attempts; ++attempt) {
    if (!Fetch(port, one_bar).empty()) return;
  }
}

double Wait_Serving(const Child& child, std::uint16_t port, const std::string& target) {
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < Start_Limit) {
    if (!Fetch(port, target).empty()) {
      return std::chrono::duration<double>(Clock::now() - start).count();
    }
    int status = 0;
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

std::string Format_Ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, ms < 10 ? "%.2f ms" : "%.1f ms", ms);
  return text;
}

std::string Format_Count(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

std::string Failures_Text(const Point& point) {
  if (point.failures.empty()) return "0";
  std::string text = std::to_string(Failed(point)) + " (";
  bool first = true;
  for (const auto& [reason, count] : point.failures) {
    text += (first ? "" : ", ") + std::to_string(count) + " " + reason;
    first = false;
  }
  return text + ")";
}

std::string Kib(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f KiB", static_cast<double>(bytes) / 1024);
  return text;
}

std::string Machine_Line() {
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  char text[160];
  std::snprintf(text, sizeof text,
                "%u cores (`nproc`), load average %.2f, %.2f, %.2f when it began",
                std::thread::hardware_concurrency(), load[0], load[1], load[2]);
  return text;
}

std::string Now_Text() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string Make_Work_Folder(const std::string& program) {
  std::string pattern = "/tmp/" + program + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror((program + ": mkdtemp").c_str());
    return "";
  }
  return pattern;
}

std::string Verdict(bool met) { return met ? "met" : "**missed**"; }
