// orvanta_server_bench: how many answers per second orvanta-server gives, and
// how long each takes, with 1, 50 and 200 clients at once, each client
// looping over one HTTP/1.0 GET per connection as the library does; nginx
// serving the same bytes from files is the peer. Then how long a quote waits
// while a burst of bulky queries is in flight. `make bench` runs it after the
// suite and writes its table into docs/performance.md.
//
// Usage: orvanta_server_bench [--seconds S] [--doc FILE] [--server FILE]
// (--server: another orvanta-server build than the one beside it).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_document.h"

namespace {

using Clock = std::chrono::steady_clock;

// An exchange that takes longer than this is a failure.
constexpr auto Exchange_Limit = std::chrono::seconds(5);
// How long a server may take to listen; the large --data file is read first.
constexpr auto Start_Limit = std::chrono::seconds(60);
constexpr std::size_t Receive_Size = 65536;
constexpr int Poll_Slice_Ms = 10;
constexpr int Client_Counts[] = {1, 50, 200};
// The loopback addresses clients connect from, 127.0.1.1 on.
constexpr std::uint32_t Source_Address_First = 0x7F000101;
constexpr std::uint32_t Source_Address_Count = 16;
// The burst a quote is asked behind, and how many times it is asked.
constexpr int Bar_Burst = 50;
constexpr int Data_Burst = 8;
constexpr int Burst_Rounds = 10;
// The generated --data file: a minute bar a row, just under the server's
// limit of a file.
constexpr std::size_t Data_File_Bytes = std::size_t{64} * 1024 * 1024 - 4096;
// The targets the table is read against.
constexpr double Rate_Target = 2000;    // answers/s, 720 bars, 50 clients
constexpr double P99_Target_Ms = 50;    // at 200 clients
constexpr double Quote_Target_Ms = 50;  // behind a burst

constexpr const char* Begin_Marker = "<!-- orvanta_server_bench: begin -->";
constexpr const char* End_Marker = "<!-- orvanta_server_bench: end -->";

// Six weeks of H1: 720 bars, weekends having none.
constexpr const char* Bars_720_H1 =
    "/mt5/orvantaostrel.php?symbol=EURUSD&timeframe=60&customstart=2026.10.19%2000:00:00"
    "&customend=2026.11.30%2000:00:00";
constexpr const char* Bars_5000_M1 =
    "/mt5/orvantaostrel.php?symbol=EURUSD&timeframe=1&customstart=2026.11.01%2000:00:00"
    "&customend=2026.12.01%2000:00:00";
constexpr const char* One_Bar =
    "/mt5/orvantaostrel.php?symbol=EURUSD&timeframe=60&customstart=2026.11.30%2023:00:00"
    "&customend=2026.12.01%2000:00:00";
constexpr const char* Data_One_Bar =
    "/mt5/orvantaostrel.php?symbol=EURUSD&timeframe=1&customstart=2020.01.01%2000:00:00"
    "&customend=2020.01.01%2000:01:00";
// Each a Fetch of at most Exchange_Limit.
constexpr int Settle_Attempts = 24;
constexpr const char* Quote = "/mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%2010:00:00";

std::string Request_For(const std::string& target) {
  return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// One GET on its own connection, driven by poll.
struct Exchange {
  enum class Stage { Idle, Connecting, Sending, Receiving };
  Stage stage = Stage::Idle;
  int fd = -1;
  const std::string* request = nullptr;
  std::size_t expected_body = 0;  // 0: any length
  Clock::time_point start;
  Clock::time_point end;
  std::size_t sent = 0;
  std::string received;
  std::string failure;  // empty when answered well
};

std::string Body_Of(const std::string& answer) {
  const std::size_t head = answer.find("\r\n\r\n");
  return head == std::string::npos ? std::string() : answer.substr(head + 4);
}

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
  static std::uint32_t next_source = 0;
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

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(
      values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())));
  return values[at];
}

struct Point {
  std::size_t answers = 0;
  double seconds = 0;
  std::vector<double> latencies_ms;
  std::map<std::string, std::size_t> failures;
};

std::size_t Failed(const Point& point) {
  std::size_t failed = 0;
  for (const auto& [reason, count] : point.failures) failed += count;
  return failed;
}

// clients loop over GETs of target for seconds; exchanges begun before the
// end are finished and counted.
Point Load(std::uint16_t port, const std::string& target, std::size_t body, int clients,
           double seconds) {
  const std::string request = Request_For(target);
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

struct Burst_Result {
  std::vector<double> quote_ms;
  std::vector<double> burst_ms;  // the last answer of each burst
  std::size_t failed = 0;
};

// Rounds of: a burst of bulky GETs written, then a quote asked behind it.
Burst_Result Quote_Behind(std::uint16_t port, const std::string& bulky, int burst) {
  const std::string bulky_request = Request_For(bulky);
  const std::string quote_request = Request_For(Quote);
  Burst_Result result;
  for (int round = 0; round < Burst_Rounds; ++round) {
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

// A running program of ours or the peer's.
struct Child {
  pid_t pid = -1;
};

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

// One whole GET, or an empty text.
std::string Fetch(std::uint16_t port, const std::string& target) {
  std::vector<Exchange> exchanges(1);
  const std::string request = Request_For(target);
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

// Waits until orvanta-server's workers have caught up with what the last
// point's clients left queued (a client that timed out has gone, its query
// has not): a one-bar query queues behind all of it.
void Settle(std::uint16_t port, const std::string& one_bar) {
  for (int attempt = 0; attempt < Settle_Attempts; ++attempt) {
    if (!Fetch(port, one_bar).empty()) return;
  }
}

// Waits until the child answers target on port; the seconds it took, or a
// negative number when it never did.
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

void Write_File(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// A year and more of minute bars, one a row, dates as common exports write
// them, up to bytes.
void Write_Data_File(const std::string& path, std::size_t bytes) {
  std::ofstream file(path, std::ios::binary);
  std::string text = "time,open,high,low,close,volume\n";
  std::time_t at = 1577836800;  // 2020-01-01
  char row[96];
  std::uint32_t noise = 12345;
  while (true) {
    std::tm parts{};
    gmtime_r(&at, &parts);
    noise = noise * 1103515245 + 12345;
    const double open = 1.1 + static_cast<double>(noise >> 20) / 1e7;
    const int length = std::snprintf(
        row, sizeof row, "%04d-%02d-%02dT%02d:%02d:00,%.5f,%.5f,%.5f,%.5f,%u\n",
        parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, open,
        open + 0.0004, open - 0.0003, open + 0.0001, noise % 1000);
    if (text.size() + static_cast<std::size_t>(length) > bytes) break;
    text.append(row, static_cast<std::size_t>(length));
    at += 60;
  }
  file << text;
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

std::string Verdict(bool met) { return met ? "met" : "**missed**"; }

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  std::string document;
  std::string server_file = BENCH_SERVER_FILE;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (option == "--doc" && i + 1 < argc) {
      document = argv[++i];
    } else if (option == "--server" && i + 1 < argc) {
      server_file = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: orvanta_server_bench [--seconds S] [--doc FILE] [--server FILE]\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  const Clock::time_point run_start = Clock::now();
  const std::string machine = Machine_Line();
  const std::string began = Now_Text();
  char pattern[] = "/tmp/orvanta_server_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("orvanta_server_bench: mkdtemp");
    return 1;
  }
  const std::string work = pattern;
  const std::string http_port = std::to_string(BENCH_SERVER_HTTP_PORT);
  const std::string stream_port = std::to_string(BENCH_SERVER_STREAM_PORT);
  const auto port = static_cast<std::uint16_t>(BENCH_SERVER_HTTP_PORT);
  const auto nginx_port = static_cast<std::uint16_t>(BENCH_NGINX_PORT);
  int status = 0;

  // orvanta-server with synthetic data: the two answers, their bytes for
  // the peer, the load points and the quote behind fifty 5000-bar queries.
  Child server = Spawn({server_file, "--http-port", http_port, "--stream-port", stream_port},
                       work + "/server.log");
  if (Wait_Serving(server, port, Quote) < 0) {
    std::fprintf(stderr, "orvanta_server_bench: %s did not start\n", server_file.c_str());
    Stop(server);
    return 1;
  }
  struct Answer_Case {
    const char* name;
    std::string target;
    std::string body;
    const char* file;
  };
  std::vector<Answer_Case> cases = {{"720 bars (H1)", Bars_720_H1, "", "h1.csv"},
                                    {"5000 bars (M1)", Bars_5000_M1, "", "m1.csv"}};
  std::filesystem::create_directories(work + "/www");
  for (Answer_Case& answer : cases) {
    answer.body = Body_Of(Fetch(port, answer.target));
    Write_File(work + "/www/" + answer.file, answer.body);
  }
  std::map<std::pair<std::size_t, int>, Point> ours, peer;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    for (int clients : Client_Counts) {
      ours[{c, clients}] = Load(port, cases[c].target, cases[c].body.size(), clients, seconds);
      Settle(port, One_Bar);
    }
  }
  const Burst_Result bar_burst = Quote_Behind(port, Bars_5000_M1, Bar_Burst);
  Stop(server);

  // The peer: nginx with two workers, the same bytes from files.
  std::filesystem::create_directories(work + "/nginx");
  const std::string config =
      std::string(geteuid() == 0 ? "user root;\n" : "") + "daemon off;\nworker_processes 2;\npid " +
      work + "/nginx/nginx.pid;\nerror_log " + work +
      "/nginx/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log " + work +
      "/nginx/access.log;\n  client_body_temp_path " + work + "/nginx/body;\n  proxy_temp_path " +
      work + "/nginx/proxy;\n  fastcgi_temp_path " + work + "/nginx/fastcgi;\n  uwsgi_temp_path " +
      work + "/nginx/uwsgi;\n  scgi_temp_path " + work +
      "/nginx/scgi;\n  default_type text/csv;\n" +
      "  server {\n    listen 127.0.0.1:" + std::to_string(nginx_port) + ";\n    root " + work +
      "/www;\n  }\n}\n";
  Write_File(work + "/nginx/nginx.conf", config);
  Child nginx = Spawn({BENCH_NGINX_FILE, "-p", work + "/nginx", "-e", work + "/nginx/error.log",
                       "-c", work + "/nginx/nginx.conf"},
                      work + "/nginx/out.log");
  const bool peer_ran = Wait_Serving(nginx, nginx_port, "/h1.csv") >= 0;
  if (peer_ran) {
    for (std::size_t c = 0; c < cases.size(); ++c) {
      for (int clients : Client_Counts) {
        peer[{c, clients}] = Load(nginx_port, std::string("/") + cases[c].file,
                                  cases[c].body.size(), clients, seconds);
      }
    }
  } else {
    std::fprintf(stderr, "orvanta_server_bench: nginx did not start; no peer figures\n");
  }
  Stop(nginx);

  // orvanta-server with --data: a 64 MiB file of minute bars, indexed at
  // start-up, its newest 5000 rows at 50 clients and behind a quote.
  std::filesystem::create_directories(work + "/data");
  Write_Data_File(work + "/data/EURUSD_1.csv", Data_File_Bytes);
  const std::string data_target =
      "/mt5/orvantaostrel.php?symbol=EURUSD&timeframe=1&customstart=2019.01.01%2000:00:00"
      "&customend=2030.01.01%2000:00:00";
  Child data_server = Spawn({server_file, "--http-port", http_port, "--stream-port", stream_port,
                             "--data", work + "/data"},
                            work + "/data_server.log");
  const double data_start = Wait_Serving(data_server, port, Quote);
  Point data_point;
  Burst_Result data_burst;
  std::size_t data_body = 0;
  if (data_start >= 0) {
    data_body = Body_Of(Fetch(port, data_target)).size();
    data_point = Load(port, data_target, data_body, 50, seconds);
    Settle(port, Data_One_Bar);
    data_burst = Quote_Behind(port, data_target, Data_Burst);
  } else {
    std::fprintf(stderr, "orvanta_server_bench: the --data server did not start\n");
    status = 1;
  }
  Stop(data_server);
  std::filesystem::remove_all(work);

  // The section of docs/performance.md.
  std::string text;
  text += "- Machine: " + machine + ". Run: " + began + ", `orvanta_server_bench --seconds " +
          Format_Count(seconds) + "`, " +
          Format_Count(std::chrono::duration<double>(Clock::now() - run_start).count()) +
          " s in all.\n";
  text += "- Each point: the clients loop for " + Format_Count(seconds) +
          " s; latency is connect to last byte of each answer; a failure is a refused or reset "
          "connection, no answer within 5 s, a status other than 200 or a body of the wrong "
          "length.\n\n";
  text +=
      "| answer | clients | orvanta-server answers/s | p50 | p99 | failed | nginx answers/s | "
      "p50 | p99 | failed |\n|---|---|---|---|---|---|---|---|---|---|\n";
  for (std::size_t c = 0; c < cases.size(); ++c) {
    for (int clients : Client_Counts) {
      const Point& o = ours[{c, clients}];
      text += "| " + std::string(cases[c].name) + ", " + Kib(cases[c].body.size()) + " | " +
              std::to_string(clients) + " | " +
              Format_Count(static_cast<double>(o.answers) / o.seconds) + " | " +
              Format_Ms(Percentile(o.latencies_ms, 0.5)) + " | " +
              Format_Ms(Percentile(o.latencies_ms, 0.99)) + " | " + Failures_Text(o) + " | ";
      if (peer_ran) {
        const Point& p = peer[{c, clients}];
        text += Format_Count(static_cast<double>(p.answers) / p.seconds) + " | " +
                Format_Ms(Percentile(p.latencies_ms, 0.5)) + " | " +
                Format_Ms(Percentile(p.latencies_ms, 0.99)) + " | " + Failures_Text(p) + " |\n";
      } else {
        text += "— | — | — | — |\n";
      }
    }
  }
  if (data_start >= 0) {
    text += "| --data: newest 5000 rows of a 64 MiB M1 file, " + Kib(data_body) + " | 50 | " +
            Format_Count(static_cast<double>(data_point.answers) / data_point.seconds) + " | " +
            Format_Ms(Percentile(data_point.latencies_ms, 0.5)) + " | " +
            Format_Ms(Percentile(data_point.latencies_ms, 0.99)) + " | " +
            Failures_Text(data_point) + " | — | — | — | — |\n";
  }
  text +=
      "\n| a quote asked behind | rounds | quote p50 | quote worst | the burst's last answer "
      "(p50) | failed |\n|---|---|---|---|---|---|\n";
  const auto burst_row = [&text](const std::string& name, const Burst_Result& burst) {
    text += "| " + name + " | " + std::to_string(burst.quote_ms.size()) + " | " +
            Format_Ms(Percentile(burst.quote_ms, 0.5)) + " | " +
            Format_Ms(burst.quote_ms.empty()
                          ? 0
                          : *std::max_element(burst.quote_ms.begin(), burst.quote_ms.end())) +
            " | " + Format_Ms(Percentile(burst.burst_ms, 0.5)) + " | " +
            std::to_string(burst.failed) + " |\n";
  };
  burst_row("fifty 5000-bar queries", bar_burst);
  if (data_start >= 0) burst_row("eight queries of the 64 MiB --data file", data_burst);
  if (data_start >= 0) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "\nThe --data server read and indexed the 64 MiB file and answered its first "
                  "quote %.1f s after it was started.\n",
                  data_start);
    text += line;
  }

  // Against the targets.
  const Point& at_50 = ours[{0, 50}];
  const Point& at_200 = ours[{0, 200}];
  std::size_t failed = data_burst.failed + bar_burst.failed + Failed(data_point);
  for (const auto& [key, point] : ours) failed += Failed(point);
  const double worst_quote =
      std::max(bar_burst.quote_ms.empty()
                   ? 0
                   : *std::max_element(bar_burst.quote_ms.begin(), bar_burst.quote_ms.end()),
               data_burst.quote_ms.empty()
                   ? 0
                   : *std::max_element(data_burst.quote_ms.begin(), data_burst.quote_ms.end()));
  text += "\n| target | measured | verdict |\n|---|---|---|\n";
  text += "| at least " + Format_Count(Rate_Target) + " answers/s, 720 bars, 50 clients | " +
          Format_Count(static_cast<double>(at_50.answers) / at_50.seconds) + " | " +
          Verdict(static_cast<double>(at_50.answers) / at_50.seconds >= Rate_Target) + " |\n";
  text += "| p99 under " + Format_Count(P99_Target_Ms) + " ms, 720 bars, 200 clients | " +
          Format_Ms(Percentile(at_200.latencies_ms, 0.99)) + " | " +
          Verdict(Percentile(at_200.latencies_ms, 0.99) < P99_Target_Ms) + " |\n";
  text += "| a quote within " + Format_Count(Quote_Target_Ms) + " ms behind a burst | " +
          Format_Ms(worst_quote) + " (worst) | " + Verdict(worst_quote < Quote_Target_Ms) + " |\n";
  text += "| no request failing | " + std::to_string(failed) + " failed | " + Verdict(failed == 0) +
          " |\n";

  std::fputs(text.c_str(), stdout);
  // Only missing markers fail the run; a write that fails goes unreported.
  if (!document.empty() &&
      Write_Section(document, Begin_Marker, End_Marker, text) == Section_Outcome::No_Markers) {
    std::fprintf(stderr, "orvanta_server_bench: no %s ... %s markers in %s\n", Begin_Marker,
                 End_Marker, document.c_str());
    status = 1;
  }
  return status;
}
