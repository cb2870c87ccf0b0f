// orvanta_console_bench: what the console costs orvanta-server. Two servers
// run side by side under the same load, 50 clients looping over 720-bar
// queries, one with its journal and a console open (an event stream read as
// it comes, the status and the stream entries read each second, as the page
// does), the other with --no-console; then how long a quote takes with 20
// event streams open against none; then what the journal holds in memory
// at its bound, against a server without it. `make bench` runs it after the
// server's benchmark and writes its table into docs/performance.md.
//
// Usage: orvanta_console_bench [--seconds S] [--rounds N] [--doc FILE] [--server FILE]
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/bench_document.h"
#include "bench/http_load.h"

namespace {

constexpr int Clients = 50;
constexpr int Event_Streams = 20;
// The share of the answers a second that the console may cost.
constexpr double Rate_Ratio_Target = 0.90;
constexpr double Quote_P99_Target_Ms = 50;
// Enough answers to fill the journal past its bound of 10 000 entries.
constexpr std::size_t Journal_Fill_Answers = 15000;

constexpr const char* Begin_Marker = "<!-- orvanta_console_bench: begin -->";
constexpr const char* End_Marker = "<!-- orvanta_console_bench: end -->";

// Six weeks of H1: 720 bars, weekends having none.
constexpr const char* Bars_720_H1 =
    "/mt5/orvantaostrel.php?symbol=EURUSD&timeframe=60&customstart=2026.10.19%2000:00:00"
    "&customend=2026.11.30%2000:00:00";
constexpr const char* One_Bar =
    "/mt5/orvantaostrel.php?symbol=EURUSD&timeframe=60&customstart=2026.11.30%2023:00:00"
    "&customend=2026.12.01%2000:00:00";
// Serves two ends: the probe that tells Start_Server a server is up, and the request timed with
// and without event streams.
constexpr const char* Quote = "/mt5/orvantaq.php?symbol=EURUSD&usertime=2026.12.01%2010:00:00";

// A server of the run: its process and its HTTP port.
struct Running {
  Child child;
  std::uint16_t port = 0;
};

// Callers need not check the result: a server that does not come to answer Quote is stopped and
// the whole program exits with status 1. Two servers running together need different values for
// both ports.
Running Start_Server(const std::string& file, std::uint16_t http_port, std::uint16_t stream_port,
                     bool console, const std::string& log) {
  std::vector<std::string> arguments = {file,
                                        "--http-port",
                                        std::to_string(http_port),
                                        "--stream-port",
                                        std::to_string(stream_port),
                                        "--quiet"};
  if (!console) arguments.emplace_back("--no-console");
  Running running{Spawn(arguments, log), http_port};
  if (Wait_Serving(running.child, http_port, Quote) < 0) {
    std::fprintf(stderr, "orvanta_console_bench: %s did not start\n", file.c_str());
    Stop(running.child);
    std::exit(1);
  }
  return running;
}

// Event streams held open on a thread of their own, read as they come, until
// stopped: the entries each got and how many the server closed.
struct Event_Readers {
  // This and the two vectors below share one index per stream. A stream the server closes has its
  // descriptor set to -1 and keeps its place, so the size still tells how many were opened.
  std::vector<int> fds;
  std::vector<std::size_t> entries;
  std::vector<std::string> tails;  // an event's name cut between two reads
  std::size_t closed = 0;
  std::size_t lagging = 0;
  // Atomic because the main thread sets it while the reader polls it; the plain counts are read
  // after Close_Event_Streams has joined the thread.
  std::atomic<bool> stop{false};
  std::thread thread;
};

int Connect_To(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::size_t Count_Of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// Connects and sends the requests on the calling thread, then starts one thread that reads every
// stream. Streams that fail are reported and skipped, so fds can end up shorter than count. The
// thread holds a reference to readers, which must stay alive until Close_Event_Streams.
void Open_Event_Streams(Event_Readers& readers, std::uint16_t port, int count) {
  const std::string request =
      "GET /api/events HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nAccept: text/event-stream\r\n\r\n";
  for (int i = 0; i < count; ++i) {
    const int fd = Connect_To(port);
    if (fd < 0 || send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
                      static_cast<ssize_t>(request.size())) {
      std::fprintf(stderr, "orvanta_console_bench: an event stream could not be opened\n");
      if (fd >= 0) close(fd);
      continue;
    }
    readers.fds.push_back(fd);
  }
  readers.entries.assign(readers.fds.size(), 0);
  readers.tails.assign(readers.fds.size(), "");
  readers.thread = std::thread([&readers] {
    std::vector<char> buffer(65536);
    while (!readers.stop) {
      // Built anew each pass, in the order of fds, so that waits[i] belongs to fds[i]. poll skips
      // a negative descriptor and leaves its revents at 0, which keeps closed streams in place.
      std::vector<pollfd> waits;
      for (const int fd : readers.fds) waits.push_back({fd, POLLIN, 0});
      if (waits.empty()) return;
      // The timeout bounds how long a quiet set of streams can delay noticing stop to about 50 ms.
      poll(waits.data(), waits.size(), 50);
      for (std::size_t i = 0; i < waits.size(); ++i) {
        if (readers.fds[i] < 0 || waits[i].revents == 0) continue;
        const ssize_t got = recv(readers.fds[i], buffer.data(), buffer.size(), 0);
        // An end of stream gives 0 and an error -1; both count as closed, and marking the slot -1
        // keeps Close_Event_Streams from closing the descriptor twice.
        if (got <= 0) {
          close(readers.fds[i]);
          readers.fds[i] = -1;
          ++readers.closed;
          continue;
        }
        std::string text =
            readers.tails[i] + std::string(buffer.data(), static_cast<std::size_t>(got));
        readers.entries[i] += Count_Of(text, "event: entry\n");
        readers.lagging += Count_Of(text, "event: lagging\n");
        const std::size_t keep = std::min<std::size_t>(text.size(), 15);
        readers.tails[i] = text.substr(text.size() - keep);
      }
    }
  });
}

// The join comes before the closing because the thread still polls and reads these descriptors;
// closing first could let a reused number be read by mistake. After the return the counts are
// final.
void Close_Event_Streams(Event_Readers& readers) {
  readers.stop = true;
  if (readers.thread.joinable()) readers.thread.join();
  for (const int fd : readers.fds) {
    if (fd >= 0) close(fd);
  }
}

// What the page asks each second besides its event stream.
struct Page_Poller {
  std::atomic<bool> stop{false};
  std::size_t reads = 0;
  std::size_t failed = 0;
  std::thread thread;
};

// Runs until Stop_Page_Poller; poller is captured by reference and must outlive the thread. One
// pass reads both targets in turn, so reads grows by two a pass.
void Start_Page_Poller(Page_Poller& poller, std::uint16_t port) {
  poller.thread = std::thread([&poller, port] {
    while (!poller.stop) {
      for (const char* target : {"/api/status", "/api/journal?kind=stream&limit=200"}) {
        const std::string answer = Fetch(port, target);
        ++poller.reads;
        // The first 12 characters are the version and status, "HTTP/1.0 200"; a shorter or empty
        // answer compares unequal and counts as failed.
        if (answer.compare(0, 12, "HTTP/1.0 200") != 0) ++poller.failed;
      }
      // The second's wait is cut into ten slices so a stop is seen within about 100 ms.
      for (int slice = 0; slice < 10 && !poller.stop; ++slice) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  });
}

void Stop_Page_Poller(Page_Poller& poller) {
  poller.stop = true;
  if (poller.thread.joinable()) poller.thread.join();
}

double Rate_Of(const Point& point) { return static_cast<double>(point.answers) / point.seconds; }

// The resident bytes of a process, from /proc; 0 when they cannot be read.
std::size_t Resident_Bytes(pid_t pid) {
  // The VmRSS line gives the figure in units of 1024 bytes, so "VmRSS:    2048 kB" comes out as
  // 2097152; strtoull skips the blanks and stops at the unit.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0)
      return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

// Load until the server has given at least answers answers of target.
std::size_t Load_Until(std::uint16_t port, const std::string& target, std::size_t answers) {
  // Runs whole loads of one second, so the total may pass what was asked: at 4000 answers a
  // second, a request for 15000 takes four loads and returns 16000.
  std::size_t given = 0;
  while (given < answers) given += Load(port, target, 0, Clients, 1).answers;
  return given;
}

// A member of the status's "journal" object, -1 when it is not there.
long long Status_Number(const std::string& status, const std::string& name) {
  // Looks for the quoted name, a colon and one space, and takes the first match anywhere in the
  // text. The 4 added to the name's length skips the two quotes, the colon and the space: for
  // "entries" the number starts 11 characters on.
  const std::size_t at = status.find("\"" + name + "\": ");
  return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + name.size() + 4);
}

std::string Mib(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// For show: the verdict compares the unrounded ratio, so 0.8996 prints as 0.900 and still misses a
// target of 0.90.
std::string Ratio_Text(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ratio);
  return text;
}

}  // namespace

// Runs the three measurements in turn, then builds one report from them. A missed target shows in
// the verdicts and does not change the exit status; an unknown option gives 2.
int main(int argc, char** argv) {
  double seconds = 3;
  int rounds = 3;
  std::string document;
  std::string server_file = BENCH_SERVER_FILE;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (option == "--rounds" && i + 1 < argc) {
      // At least one round, as the median and the range below index into the ratios; text that is
      // no number reads as 0 and becomes 1.
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (option == "--doc" && i + 1 < argc) {
      document = argv[++i];
    } else if (option == "--server" && i + 1 < argc) {
      server_file = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: orvanta_console_bench [--seconds S] [--rounds N] [--doc FILE] "
                   "[--server FILE]\n");
      return 2;
    }
  }
  // Without this, a write to a connection the server has closed could end the whole program.
  signal(SIGPIPE, SIG_IGN);
  const Clock::time_point run_start = Clock::now();
  const std::string machine = Machine_Line();
  const std::string began = Now_Text();
  const std::string work = Make_Work_Folder("orvanta_console_bench");
  if (work.empty()) return 1;
  const auto on_port = static_cast<std::uint16_t>(BENCH_CONSOLE_PORT_FIRST);
  // Each server takes two ports, HTTP and the next one for its stream, so the second server starts
  // two further on.
  const auto off_port = static_cast<std::uint16_t>(BENCH_CONSOLE_PORT_FIRST + 2);

  // Side by side: the same load on both at once, each round.
  Running on = Start_Server(server_file, on_port, on_port + 1, true, work + "/on.log");
  Running off = Start_Server(server_file, off_port, off_port + 1, false, work + "/off.log");
  const std::size_t bars_body = Body_Of(Fetch(on_port, Bars_720_H1)).size();
  Event_Readers console_events;
  Open_Event_Streams(console_events, on_port, 1);
  Page_Poller poller;
  Start_Page_Poller(poller, on_port);
  std::vector<double> ratios;
  std::vector<Point> on_points, off_points;
  for (int round = 0; round < rounds; ++round) {
    Point on_point, off_point;
    // One load runs on a thread of its own while this thread runs the other, so both servers
    // compete for the machine at the same time. on_point is written by that thread and must not be
    // read before the join.
    std::thread on_load(
        [&] { on_point = Load(on_port, Bars_720_H1, bars_body, Clients, seconds); });
    off_point = Load(off_port, Bars_720_H1, bars_body, Clients, seconds);
    on_load.join();
    Settle(on_port, One_Bar);
    Settle(off_port, One_Bar);
    ratios.push_back(Rate_Of(on_point) / Rate_Of(off_point));
    on_points.push_back(on_point);
    off_points.push_back(off_point);
  }
  // The quote measurement below needs the first server with no stream open, so its console goes
  // now; the server itself runs on while the other stops.
  Stop_Page_Poller(poller);
  Close_Event_Streams(console_events);
  const std::size_t console_entries =
      console_events.entries.empty() ? 0 : console_events.entries[0];
  Stop(off.child);

  // A quote with 20 event streams open, against none, on the same server.
  const std::size_t quote_body = Body_Of(Fetch(on_port, Quote)).size();
  const Point quote_alone = Load(on_port, Quote, quote_body, Clients, seconds);
  Event_Readers streams;
  Open_Event_Streams(streams, on_port, Event_Streams);
  const std::size_t opened = streams.fds.size();
  // Open_Event_Streams returns once the requests are sent, without waiting for answers; the pause
  // gives the server time to take the streams up.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Point quote_streams = Load(on_port, Quote, quote_body, Clients, seconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Close_Event_Streams(streams);
  std::size_t fewest = streams.entries.empty() ? 0 : streams.entries[0];
  for (const std::size_t got : streams.entries) fewest = std::min(fewest, got);
  Stop(on.child);

  // The journal at its bound: a fresh server's resident bytes after the same
  // answers, with and without it; the answers' own buffers are in both.
  std::size_t resident[2] = {0, 0};
  std::string journal_status;
  // Both passes use the ports of the first server, which is why it was stopped above and why each
  // fresh one is stopped before the next starts.
  for (const bool console : {true, false}) {
    Running fresh = Start_Server(server_file, on_port, on_port + 1, console,
                                 work + (console ? "/fill_on.log" : "/fill_off.log"));
    Load_Until(on_port, Bars_720_H1, Journal_Fill_Answers);
    Settle(on_port, One_Bar);
    // Read while the process lives, since its /proc entry goes with it, and before the status is
    // fetched. Slot 0 is the server with the journal, slot 1 the one without.
    resident[console ? 0 : 1] = Resident_Bytes(fresh.child.pid);
    if (console) journal_status = Body_Of(Fetch(on_port, "/api/status"));
    Stop(fresh.child);
  }
  std::system(("rm -rf '" + work + "'").c_str());

  // The section of docs/performance.md.
  std::string text;
  text += "- Machine: " + machine + ". Run: " + began + ", `orvanta_console_bench --seconds " +
          Format_Count(seconds) + " --rounds " + std::to_string(rounds) + "`, " +
          Format_Count(std::chrono::duration<double>(Clock::now() - run_start).count()) +
          " s in all.\n";
  text += "- Each round loads both servers at once, " + std::to_string(Clients) +
          " clients each looping over 720 H1 bars (" + Kib(bars_body) + "), for " +
          Format_Count(seconds) +
          " s. The console: one event stream read as it comes, `/api/status` and "
          "`/api/journal?kind=stream` read each second.\n\n";
  text +=
      "| round | journal and console: answers/s | p99 | failed | --no-console: answers/s | p99 | "
      "failed | ratio |\n|---|---|---|---|---|---|---|---|\n";
  // Sums the failures of the side-by-side rounds and of both quote loads; the page's failed reads
  // are reported apart and do not enter the last verdict.
  std::size_t failed = 0;
  for (std::size_t r = 0; r < ratios.size(); ++r) {
    const Point& o = on_points[r];
    const Point& f = off_points[r];
    failed += Failed(o) + Failed(f);
    text += "| " + std::to_string(r + 1) + " | " + Format_Count(Rate_Of(o)) + " | " +
            Format_Ms(Percentile(o.latencies_ms, 0.99)) + " | " + Failures_Text(o) + " | " +
            Format_Count(Rate_Of(f)) + " | " + Format_Ms(Percentile(f.latencies_ms, 0.99)) + " | " +
            Failures_Text(f) + " | " + Ratio_Text(ratios[r]) + " |\n";
  }
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  // The middle of an odd number of rounds; of an even number, the higher of the middle two: four
  // ratios give index 2.
  const double median_ratio = sorted[sorted.size() / 2];
  text += "\nThe console's event stream got " + std::to_string(console_entries) +
          " entries; the page's reads: " + std::to_string(poller.reads) + ", " +
          std::to_string(poller.failed) + " failed.\n\n";
  text += "| quote (" + std::to_string(Clients) +
          " clients) | answers/s | p50 | p99 | failed |\n|---|---|---|---|---|\n";
  for (const auto& [name, point] :
       {std::pair<std::string, const Point&>{"no event stream open", quote_alone},
        std::pair<std::string, const Point&>{std::to_string(opened) + " event streams open",
                                             quote_streams}}) {
    failed += Failed(point);
    text += "| " + name + " | " + Format_Count(Rate_Of(point)) + " | " +
            Format_Ms(Percentile(point.latencies_ms, 0.5)) + " | " +
            Format_Ms(Percentile(point.latencies_ms, 0.99)) + " | " + Failures_Text(point) + " |\n";
  }
  text += "\nEach of the " + std::to_string(opened) + " event streams got at least " +
          std::to_string(fewest) + " entries; " + std::to_string(streams.lagging) +
          " were closed as lagging, " + std::to_string(streams.closed) + " closed in all.\n\n";
  const long long entries = Status_Number(journal_status, "entries");
  const long long bytes = Status_Number(journal_status, "bytes");
  text += "The journal at its bound, after " + std::to_string(Journal_Fill_Answers) +
          " answers of 720 bars: " +
          (entries >= 0 ? std::to_string(entries) + " entries, " +
                              Mib(static_cast<std::size_t>(bytes)) + " as the journal counts them; "
                        : std::string()) +
          "the server's resident memory " + Mib(resident[0]) + ", against " + Mib(resident[1]) +
          " with --no-console after the same answers.\n";
  const double quote_p99 = Percentile(quote_streams.latencies_ms, 0.99);
  text += "\n| target | measured | verdict |\n|---|---|---|\n";
  text += "| answers/s with the journal and a console within 10 % of --no-console | " +
          Ratio_Text(median_ratio) + " (median of " + std::to_string(ratios.size()) + ", " +
          Ratio_Text(sorted.front()) + "–" + Ratio_Text(sorted.back()) + ") | " +
          Verdict(median_ratio >= Rate_Ratio_Target) + " |\n";
  // Needs every stream open as well as the time: a p99 of 12 ms with 19 of the 20 streams is a
  // miss.
  text += "| a quote's p99 under " + Format_Count(Quote_P99_Target_Ms) + " ms with " +
          std::to_string(Event_Streams) + " event streams open | " + Format_Ms(quote_p99) + " | " +
          Verdict(quote_p99 < Quote_P99_Target_Ms && opened == Event_Streams) + " |\n";
  text += "| no request failing | " + std::to_string(failed) + " failed | " + Verdict(failed == 0) +
          " |\n";

  // Printed before the document is touched, so the figures are not lost when its markers are
  // missing.
  std::fputs(text.c_str(), stdout);
  int status = 0;
  if (!document.empty() &&
      Write_Section(document, Begin_Marker, End_Marker, text) == Section_Outcome::No_Markers) {
    std::fprintf(stderr, "orvanta_console_bench: no %s ... %s markers in %s\n", Begin_Marker,
                 End_Marker, document.c_str());
    status = 1;
  }
  return status;
}
