// The streaming build's intake at wire speed, beside a floor: a loopback
// feeder of 60-byte lines over a thousand keys, at a set rate or as fast as
// the client takes them, read by the module users load (through its exports,
// as a script polls it) and by a plain loop that receives, finds line feeds
// and files each line in a hash table. The two readers run one after the
// other, and then side by side, each with a feeder of its own. For each rate
// it reports the rate the feeder achieved (lower than asked when the client
// held it back), the age of the newest line a poll every 10 ms picks up, the
// processor time the receiving process spent per megabyte, and the
// library's processor time per megabyte over the floor's. Each reader runs in
// a process of its own and each feeder in another, so the processor time is
// the reader's and the poll's alone. `make bench` runs it after the suite and
// writes its table into docs/performance.md.
//
// Usage: orvanta_intake_bench [--seconds S] [--runs N] [--doc FILE] [--rate MB_S]...
//                             [--only library|floor]
// --runs repeats each measurement; the table gives the medians and the
// ratio's range. --only runs one reader alone, one after the other, for a
// profiler.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/bench_document.h"
#include "common/server_interface.h"
#include "host/script_host.h"
#include "host/wide_text.h"
#include "process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* Module_Path = BENCH_STREAMING_MODULE;
constexpr std::uint16_t Port = BENCH_STREAM_PORT;
constexpr std::size_t Line_Length = 60;
constexpr std::uint64_t Keys = 1000;
// One line in this many goes to the polled key, with its send time.
constexpr std::uint64_t Polled_Every = 100;
constexpr const char* Polled_Key = "NEWEST01";
constexpr auto Poll_Interval = std::chrono::milliseconds(10);
// The feeder tops up what it owes this often, and writes at most this much at once.
constexpr auto Feed_Tick = std::chrono::milliseconds(1);
constexpr std::size_t Write_Limit = 64 * 1024;
constexpr double MB = 1e6;
// Rates asked of the feeder, in MB/s; 0 for as fast as the client takes them.
constexpr double Rates[] = {1, 5, 20, 50, 0};

constexpr const char* Begin_Marker = "<!-- orvanta_intake_bench: begin -->";
constexpr const char* End_Marker = "<!-- orvanta_intake_bench: end -->";

std::int64_t Now_Us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// Appends the line of serial, made at now_us, to out: the polled key's lines
// carry their send time, the others a serial; all are Line_Length bytes with
// their line feed.
void Append_Line(std::string& out, std::uint64_t serial, std::int64_t now_us) {
  char text[Line_Length + 1];
  int length = 0;
  if (serial % Polled_Every == 0) {
    length = std::snprintf(text, sizeof text, "%s %" PRId64 " ", Polled_Key, now_us);
  } else {
    length = std::snprintf(text, sizeof text, "K%07" PRIu64 " %" PRIu64 " ", serial % Keys, serial);
  }
  std::memset(text + length, 'x', Line_Length - 1 - static_cast<std::size_t>(length));
  text[Line_Length - 1] = '\n';
  out.append(text, Line_Length);
}

// The feeder's process: listens, accepts one client and feeds it for seconds
// at rate (bytes a second, 0 without a pace), then writes the bytes it fed to
// report and exits.
[[noreturn]] void Feed(int listener, double rate, double seconds, int report) {
  const int client = accept(listener, nullptr, nullptr);
  if (client < 0) _exit(1);
  // Each write goes out at once, as a data server's does, rather than wait
  // for the client's acknowledgement of the one before.
  const int on = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::string chunk;
  std::uint64_t serial = 0;
  std::uint64_t written = 0;
  const std::int64_t start = Now_Us();
  const auto end = static_cast<std::int64_t>(seconds * 1e6) + start;
  for (std::int64_t now = start; now < end; now = Now_Us()) {
    std::uint64_t owed = Write_Limit;
    if (rate > 0) {
      const auto due = static_cast<std::uint64_t>(static_cast<double>(now - start) * rate / 1e6);
      owed = due > written ? std::min<std::uint64_t>(due - written, Write_Limit) : 0;
      if (owed < Line_Length) {
        std::this_thread::sleep_for(Feed_Tick);
        continue;
      }
    }
    chunk.clear();
    while (chunk.size() + Line_Length <= owed) Append_Line(chunk, serial++, now);
    std::size_t at = 0;
    while (at < chunk.size()) {
      const ssize_t n = send(client, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL);
      if (n <= 0) _exit(1);
      at += static_cast<std::size_t>(n);
    }
    written += chunk.size();
  }
  if (write(report, &written, sizeof written) != sizeof written) _exit(1);
  // The client sees the end of the stream only once it has been measured.
  char byte = 0;
  if (read(report, &byte, 1) < 0) _exit(1);
  close(client);
  _exit(0);
}

struct Feeder {
  pid_t pid = -1;
  int report = -1;  // a socket pair's end: the bytes fed, then a byte to end
  std::uint16_t port = 0;
};

// Listens on port, or on one the system picks when port is 0 (the floor's
// feeder: only the module's port is fixed, by its build).
Feeder Start_Feeder(double rate, double seconds, std::uint16_t port) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t at_size = sizeof at;
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&at), &at_size) != 0) {
    std::perror("intake bench: listen");
    std::exit(1);
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pair[0]);
    Feed(listener, rate, seconds, pair[1]);
  }
  close(pair[1]);
  close(listener);
  return Feeder{pid, pair[0], ntohs(at.sin_port)};
}

// Waits for the feeder's count of bytes fed.
std::uint64_t Bytes_Fed(const Feeder& feeder) {
  std::uint64_t fed = 0;
  if (read(feeder.report, &fed, sizeof fed) != sizeof fed) return 0;
  return fed;
}

void End_Feeder(Feeder& feeder) {
  const char byte = 0;
  if (write(feeder.report, &byte, 1) < 0) std::perror("intake bench: feeder");
  close(feeder.report);
  waitpid(feeder.pid, nullptr, 0);
}

struct Outcome {
  double achieved_mb_s = 0;
  std::int64_t age_p50_ms = 0;
  std::int64_t age_p99_ms = 0;
  double cpu_ms_per_mb = 0;
};

// Polls a reader through pick (the polled key's newest line, or empty) every
// Poll_Interval for seconds; the newest line's age at each poll.
template <typename Pick>
std::vector<std::int64_t> Poll_Ages(double seconds, Pick pick) {
  std::vector<std::int64_t> ages;
  std::int64_t newest = Now_Us();
  const auto end =
      Clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6));
  while (Clock::now() < end) {
    const std::string line = pick();
    if (line.size() > std::strlen(Polled_Key)) {
      newest =
          std::max<std::int64_t>(newest, std::strtoll(&line[std::strlen(Polled_Key)], nullptr, 10));
    }
    ages.push_back((Now_Us() - newest) / 1000);
    std::this_thread::sleep_for(Poll_Interval);
  }
  return ages;
}

Outcome Summary(std::vector<std::int64_t> ages, std::uint64_t fed, double seconds,
                std::int64_t cpu_ms) {
  Outcome outcome;
  std::sort(ages.begin(), ages.end());
  outcome.achieved_mb_s = static_cast<double>(fed) / MB / seconds;
  if (!ages.empty()) {
    outcome.age_p50_ms = ages[ages.size() / 2];
    outcome.age_p99_ms = ages[ages.size() * 99 / 100];
  }
  outcome.cpu_ms_per_mb =
      fed > 0 ? static_cast<double>(cpu_ms) / (static_cast<double>(fed) / MB) : 0;
  return outcome;
}

Outcome Run_Library(double rate, double seconds) {
  Feeder feeder = Start_Feeder(rate, seconds, Port);
  Script_Module module;
  if (!Load_Script_Module(Module_Path, Build_Kind::Streaming, module)) {
    std::fprintf(stderr, "intake bench: cannot load %s\n", Module_Path);
    std::exit(1);
  }
  const std::int64_t cpu_before = Process_Cpu_Ms();
  int started = 0;
  module.start(&started);
  const std::u16string key = Wide(Polled_Key);
  std::vector<std::int64_t> ages = Poll_Ages(seconds, [&] {
    int length = 0;
    return Narrow(Pick_Up_Text(module, key, &length));
  });
  const std::uint64_t fed = Bytes_Fed(feeder);
  const std::int64_t cpu = Process_Cpu_Ms() - cpu_before;
  End_Feeder(feeder);
  Unload_Script_Module(module);
  return Summary(std::move(ages), fed, seconds, cpu);
}

// The floor: a plain loop over the same receive size as the library's, its
// lines filed under their first eight bytes in a hash table behind a lock,
// which the poll reads.
Outcome Run_Floor(double rate, double seconds) {
  Feeder feeder = Start_Feeder(rate, seconds, 0);
  std::mutex table_lock;
  std::unordered_map<std::string, std::string> table;
  std::atomic<bool> done{false};
  const std::int64_t cpu_before = Process_Cpu_Ms();
  std::thread reader([&] {
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(feeder.port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) std::exit(1);
    static char buffer[Receive_Limit];
    std::string held;
    std::string key;
    for (;;) {
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      const char* at_byte = buffer;
      const char* const end = buffer + n;
      while (at_byte < end) {
        const auto* feed = static_cast<const char*>(
            std::memchr(at_byte, '\n', static_cast<std::size_t>(end - at_byte)));
        if (feed == nullptr) {
          held.append(at_byte, end);
          break;
        }
        std::string_view line(at_byte, static_cast<std::size_t>(feed - at_byte));
        if (!held.empty()) {
          held.append(line);
          line = held;
        }
        key.assign(line.substr(0, 8));
        {
          std::lock_guard<std::mutex> hold(table_lock);
          table[key].assign(line);
        }
        held.clear();
        at_byte = feed + 1;
      }
    }
    close(client);
    done = true;
  });
  std::vector<std::int64_t> ages = Poll_Ages(seconds, [&] {
    std::lock_guard<std::mutex> hold(table_lock);
    const auto found = table.find(Polled_Key);
    if (found == table.end()) return std::string();
    std::string line = std::move(found->second);
    table.erase(found);
    return line;
  });
  const std::uint64_t fed = Bytes_Fed(feeder);
  const std::int64_t cpu = Process_Cpu_Ms() - cpu_before;
  End_Feeder(feeder);
  reader.join();
  return Summary(std::move(ages), fed, seconds, cpu);
}

enum class Reader { Library, Floor };

struct Run {
  pid_t pid = -1;
  int outcome = -1;  // the pipe the run's process writes its outcome to
};

// Runs a reader in a process of its own, so that its processor time is its
// own also while the other reader runs beside it.
Run Start_Run(Reader reader, double rate, double seconds) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    const Outcome outcome =
        reader == Reader::Library ? Run_Library(rate, seconds) : Run_Floor(rate, seconds);
    const bool written = write(pipe_ends[1], &outcome, sizeof outcome) == sizeof outcome;
    _exit(written ? 0 : 1);
  }
  close(pipe_ends[1]);
  return Run{pid, pipe_ends[0]};
}

Outcome Finish_Run(const Run& run) {
  Outcome outcome;
  const bool read_whole = read(run.outcome, &outcome, sizeof outcome) == sizeof outcome;
  close(run.outcome);
  int status = 0;
  waitpid(run.pid, &status, 0);
  if (!read_whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "intake bench: a reader's run failed\n");
    std::exit(1);
  }
  return outcome;
}

struct Pair {
  Outcome library;
  Outcome floor;
};

Pair One_After_The_Other(double rate, double seconds) {
  Pair pair;
  pair.library = Finish_Run(Start_Run(Reader::Library, rate, seconds));
  pair.floor = Finish_Run(Start_Run(Reader::Floor, rate, seconds));
  return pair;
}

Pair Side_By_Side(double rate, double seconds) {
  const Run library = Start_Run(Reader::Library, rate, seconds);
  const Run floor = Start_Run(Reader::Floor, rate, seconds);
  return Pair{Finish_Run(library), Finish_Run(floor)};
}

double Ratio(const Pair& pair) {
  return pair.floor.cpu_ms_per_mb > 0 ? pair.library.cpu_ms_per_mb / pair.floor.cpu_ms_per_mb : 0;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? T{} : values[values.size() / 2];
}

// Each figure's median over the runs.
Outcome Median_Outcome(const std::vector<Outcome>& outcomes) {
  std::vector<double> rates;
  std::vector<std::int64_t> p50s;
  std::vector<std::int64_t> p99s;
  std::vector<double> cpus;
  for (const Outcome& outcome : outcomes) {
    rates.push_back(outcome.achieved_mb_s);
    p50s.push_back(outcome.age_p50_ms);
    p99s.push_back(outcome.age_p99_ms);
    cpus.push_back(outcome.cpu_ms_per_mb);
  }
  return Outcome{Median(rates), Median(p50s), Median(p99s), Median(cpus)};
}

std::string Rate_Name(double rate) {
  if (rate == 0) return "unthrottled";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MB/s", rate);
  return text;
}

std::string Cells(const Outcome& outcome) {
  char text[160];
  std::snprintf(text, sizeof text, "%.1f | %" PRId64 " / %" PRId64 " | %.2f", outcome.achieved_mb_s,
                outcome.age_p50_ms, outcome.age_p99_ms, outcome.cpu_ms_per_mb);
  return text;
}

// The ratio's median over the runs, and its range when there were several.
std::string Ratio_Cell(const std::vector<Pair>& pairs) {
  std::vector<double> ratios;
  for (const Pair& pair : pairs) ratios.push_back(Ratio(pair));
  std::sort(ratios.begin(), ratios.end());
  char text[64];
  if (ratios.size() > 1) {
    std::snprintf(text, sizeof text, "%.2f (%.2f–%.2f)", Median(ratios), ratios.front(),
                  ratios.back());
  } else {
    std::snprintf(text, sizeof text, "%.2f", Median(ratios));
  }
  return text;
}

// One row of the table: the medians of the runs of one rate and arrangement.
std::string Row(double rate, const char* arrangement, const std::vector<Pair>& pairs) {
  std::vector<Outcome> libraries;
  std::vector<Outcome> floors;
  for (const Pair& pair : pairs) {
    libraries.push_back(pair.library);
    floors.push_back(pair.floor);
  }
  return "| " + Rate_Name(rate) + " | " + arrangement + " | " + Cells(Median_Outcome(libraries)) +
         " | " + Cells(Median_Outcome(floors)) + " | " + Ratio_Cell(pairs) + " |";
}

// Each run's CPU per MB on standard error, for the spread behind a row.
void Note_Run(double rate, const char* arrangement, int run, const Pair& pair) {
  std::fprintf(stderr, "%s, %s, run %d: CPU ms per MB %.2f / %.2f (%.2f)\n",
               Rate_Name(rate).c_str(), arrangement, run + 1, pair.library.cpu_ms_per_mb,
               pair.floor.cpu_ms_per_mb, Ratio(pair));
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  int runs = 1;
  std::string document;
  std::string only;
  std::vector<double> rates;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (option == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (option == "--rate" && i + 1 < argc) {
      rates.push_back(std::atof(argv[++i]));
    } else if (option == "--doc" && i + 1 < argc) {
      document = argv[++i];
    } else if (option == "--only" && i + 1 < argc &&
               (std::strcmp(argv[i + 1], "library") == 0 ||
                std::strcmp(argv[i + 1], "floor") == 0)) {
      only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: orvanta_intake_bench [--seconds S] [--runs N] [--doc FILE] "
                   "[--rate MB_S]... [--only library|floor]\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  if (rates.empty()) rates.assign(std::begin(Rates), std::end(Rates));
  if (!only.empty()) {
    const Reader reader = only == "library" ? Reader::Library : Reader::Floor;
    for (const double rate : rates) {
      for (int run = 0; run < runs; ++run) {
        const Outcome outcome = Finish_Run(Start_Run(reader, rate * MB, seconds));
        std::printf("| %s | %s | %s |\n", Rate_Name(rate).c_str(), only.c_str(),
                    Cells(outcome).c_str());
      }
    }
    return 0;
  }
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::ostringstream table;
  table << "- Machine: " << std::thread::hardware_concurrency() << " cores, load average "
        << load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1))
        << " when it began.\n\n";
  table << "| feed asked | readers run | library: MB/s | library: newest line's age, p50 / p99 "
           "(ms) | library: CPU ms per MB | floor: MB/s | floor: age p50 / p99 (ms) | floor: CPU "
           "ms per MB | CPU per MB, library ÷ floor |\n"
        << "|---|---|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const double rate : rates) {
    std::vector<Pair> apart;
    std::vector<Pair> beside;
    for (int run = 0; run < runs; ++run) {
      apart.push_back(One_After_The_Other(rate * MB, seconds));
      beside.push_back(Side_By_Side(rate * MB, seconds));
      Note_Run(rate, "one after the other", run, apart.back());
      Note_Run(rate, "side by side", run, beside.back());
    }
    for (const std::string& row :
         {Row(rate, "one after the other", apart), Row(rate, "side by side", beside)}) {
      std::printf("%s\n", row.c_str());
      std::fflush(stdout);
      table << row << "\n";
    }
  }
  table << "\n"
        << std::to_string(static_cast<int>(seconds)) << " s a rate and run; 60-byte lines over "
        << Keys << " keys; one line in " << Polled_Every << " goes to the polled key. ";
  if (runs > 1) {
    table << runs
          << " runs of each: each figure is their median, and the ratio's range over "
             "them is in brackets. ";
  }
  table << "Measured by `make bench` (orvanta_intake_bench).\n";
  if (!document.empty() &&
      Write_Section(document, Begin_Marker, End_Marker, table.str()) != Section_Outcome::Written) {
    std::fprintf(stderr, "intake bench: no %s ... %s in %s\n", Begin_Marker, End_Marker,
                 document.c_str());
    return 1;
  }
  return 0;
}
