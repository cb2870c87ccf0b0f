// The load that the data server's benchmarks put on an HTTP server: clients
// looping over one HTTP/1.0 GET per connection, as the library makes them,
// driven by poll on the calling thread, and the programs they are run
// against, started and stopped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

using Clock = std::chrono::steady_clock;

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

// What a load point measured.
struct Point {
  std::size_t answers = 0;
  double seconds = 0;
  std::vector<double> latencies_ms;
  std::map<std::string, std::size_t> failures;
};

struct Burst_Result {
  std::vector<double> quote_ms;
  std::vector<double> burst_ms;  // the last answer of each burst
  std::size_t failed = 0;
};

// A running program of ours or the peer's.
struct Child {
  pid_t pid = -1;
};

// A GET of target as the library sends it, its Host the server's loopback
// address and port, as the server's API asks.
std::string Request_For(const std::string& target, std::uint16_t port);
// The body of a whole answer, after its head.
std::string Body_Of(const std::string& answer);

double Percentile(std::vector<double> values, double share);
std::size_t Failed(const Point& point);

// clients loop over GETs of target for seconds; exchanges begun before the
// end are finished and counted. A body of 0 bytes takes any length. Clients
// come from several loopback addresses in turn. One load per thread at once.
Point Load(std::uint16_t port, const std::string& target, std::size_t body, int clients,
           double seconds);

// rounds of: a burst of bulky GETs written, then a quote of quote_target
// asked behind it.
Burst_Result Quote_Behind(std::uint16_t port, const std::string& bulky, int burst,
                          const std::string& quote_target, int rounds);

// Starts the program of arguments[0], its output into the file log.
Child Spawn(const std::vector<std::string>& arguments, const std::string& log);
void Stop(Child& child);

// One whole GET, or an empty text.
std::string Fetch(std::uint16_t port, const std::string& target);
// Waits until a server's workers have caught up with what the last point's
// clients left queued (a client that timed out has gone, its query has not):
// a one-bar query queues behind all of it.
void Settle(std::uint16_t port, const std::string& one_bar);
// Waits until the child answers target on port; the seconds it took, or a
// negative number when it never did.
double Wait_Serving(const Child& child, std::uint16_t port, const std::string& target);

// A new folder under /tmp named after program, or an empty text, said on
// standard error, when none can be made.
std::string Make_Work_Folder(const std::string& program);

std::string Format_Ms(double ms);
std::string Format_Count(double value);
std::string Failures_Text(const Point& point);
std::string Kib(std::size_t bytes);
// The machine's cores and load, for a table's first line.
std::string Machine_Line();
// The UTC time now, ISO 8601 to the second.
std::string Now_Text();
std::string Verdict(bool met);
