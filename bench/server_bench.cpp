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
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "bench/bench_document.h"
#include "bench/http_load.h"

namespace {

constexpr int Client_Counts[] = {1, 50, 200};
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

// Write_Section replaces only what stands between the two markers and keeps the markers, so the
// next run finds them again.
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
// Serves twice: as the request timed behind a burst, and as the probe by which Wait_Serving learns
// that orvanta-server is up.
constexpr const char* Quote = "/mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%2010:00:00";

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
  // A fixed seed, so each run writes the same file. The arithmetic below wraps at 32 bits, which
  // is defined for unsigned numbers.
  std::uint32_t noise = 12345;
  while (true) {
    std::tm parts{};
    gmtime_r(&at, &parts);
    noise = noise * 1103515245 + 12345;
    // The shift leaves 12 bits, 0 to 4095, so the open lies between 1.1 and 1.1004095. The offsets
    // in the row then keep low below open, open below close and close below high.
    const double open = 1.1 + static_cast<double>(noise >> 20) / 1e7;
    const int length = std::snprintf(
        row, sizeof row, "%04d-%02d-%02dT%02d:%02d:00,%.5f,%.5f,%.5f,%.5f,%u\n",
        parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, open,
        open + 0.0004, open - 0.0003, open + 0.0001, noise % 1000);
    // Tested before the row is added, so the file stays within bytes and ends on a whole row.
    if (text.size() + static_cast<std::size_t>(length) > bytes) break;
    text.append(row, static_cast<std::size_t>(length));
    at += 60;
  }
  file << text;
}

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
  const std::string work = Make_Work_Folder("orvanta_server_bench");
  if (work.empty()) return 1;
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
  const Burst_Result bar_burst = Quote_Behind(port, Bars_5000_M1, Bar_Burst, Quote, Burst_Rounds);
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
    data_burst = Quote_Behind(port, data_target, Data_Burst, Quote, Burst_Rounds);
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
