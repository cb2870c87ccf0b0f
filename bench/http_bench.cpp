// Http_Get over loopback against the suite's server, with bodies of 100 B,
// 10 KiB, 1 MiB and 50 MiB; the peer is a libcurl easy handle making the same
// HTTP/1.0 GET on a fresh connection, the floor blocking POSIX calls that
// receive 9999 bytes at a time into storage that grows as ours does. All
// three resolve "localhost" once and keep the address, as Http_Get does.
//
// Peak memory is measured per client and body size in a process of its own
// (this program, started with Peak_Memory_Flag), as the growth of resident
// memory's high-water mark over one exchange, after one exchange of the same
// size has set the heap up as a long-running worker's would be.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/bench_common.h"
#include "bench/bench_server.h"
#include "bench/benchmarks.h"
#include "bench/process_memory.h"
#include "common/build_settings.h"
#include "common/keyed_table.h"
#include "common/pickup.h"
#include "common/server_interface.h"
#include "platform.h"
#include "platform/allocation.h"
#include "process.h"
#include "request/http_get.h"

namespace {

constexpr const char* Size_Names[] = {"100B", "10KiB", "1MiB", "50MiB"};
static_assert(std::size(Size_Names) == std::size(Http_Body_Sizes), "a name per size");
// Any exchange here takes well under this.
constexpr long Exchange_Limit_Seconds = 60;
constexpr const char* Result_Key = "HTTPBODY";

// ---- Ours -------------------------------------------------------------------

bool Ours_Get(const std::string& target, std::size_t* body_length) {
  Http_Body body;
  if (!Http_Get(target.c_str(), &body)) return false;
  *body_length = body.length;
  Mem_Free(body.block);
  return true;
}

// ---- Peer: libcurl ----------------------------------------------------------

std::size_t Append_Body(char* data, std::size_t size, std::size_t count, void* context) {
  static_cast<std::string*>(context)->append(data, size * count);
  return size * count;
}

struct Curl_Cleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Curl_Handle = std::unique_ptr<CURL, Curl_Cleanup>;

// An easy handle set up as the library's exchange is: HTTP/1.0, a fresh
// connection each time, IPv4 only, and loopback only whatever the
// environment's proxy settings say.
Curl_Handle Make_Curl() {
  Curl_Handle handle(curl_easy_init());
  if (handle == nullptr) return handle;
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, Exchange_Limit_Seconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append_Body);
  return handle;
}

std::string Url_For(const std::string& target) {
  return "http://" + std::string(Server_Host) + ":" + std::to_string(Http_Port) + target;
}

bool Curl_Get(CURL* curl, const std::string& url, std::size_t* body_length) {
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(curl) != CURLE_OK) return false;
  *body_length = body.size();
  return true;
}

// ---- Floor: bare sockets ----------------------------------------------------

// The answer grows by at least this much whenever a receive might not fit, as
// Http_Get's does.
constexpr std::size_t Answer_Growth_Bytes = 16384;
// Holds the longest request with room to spare.
constexpr std::size_t Request_Limit_Bytes = 2048;

bool floor_resolved = false;
in_addr floor_address{};

bool Floor_Resolve() {
  if (floor_resolved) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(Server_Host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  floor_address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  floor_resolved = true;
  return true;
}

// Connects, sends the request, reads to the end and finds the body as Http_Get
// does; the answer grows as Http_Get's does. The calls block without a time
// limit, as a floor's would: the suite's server ends every connection within
// its own limit.
bool Floor_Get(const std::string& target, std::size_t* body_length) {
  if (!Floor_Resolve()) return false;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(Http_Port);
  server.sin_addr = floor_address;
  char request[Request_Limit_Bytes];
  const int request_length =
      std::snprintf(request, sizeof request, Request_Format, target.c_str(), Server_Host);
  char* answer = nullptr;
  std::size_t length = 0;
  std::size_t capacity = 0;
  bool complete = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0 &&
      request_length > 0 &&
      send(fd, request, static_cast<std::size_t>(request_length), MSG_NOSIGNAL) == request_length) {
    for (;;) {
      if (capacity - length <= Receive_Limit) {
        capacity = capacity * 2 + Answer_Growth_Bytes;
        auto* grown = static_cast<char*>(std::realloc(answer, capacity));
        if (grown == nullptr) break;
        answer = grown;
      }
      const ssize_t received = recv(fd, answer + length, Receive_Limit, 0);
      if (received < 0) break;
      if (received == 0) {
        complete = true;
        break;
      }
      length += static_cast<std::size_t>(received);
    }
  }
  close(fd);
  const std::size_t end_size = std::strlen(Header_End);
  const char* header_end =
      complete ? static_cast<const char*>(memmem(answer, length, Header_End, end_size)) : nullptr;
  if (header_end != nullptr) {
    const char* body = header_end + end_size;
    const std::size_t rest = length - static_cast<std::size_t>(body - answer);
    const void* nul = std::memchr(body, '\0', rest);
    *body_length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - body) : rest;
  }
  std::free(answer);
  return header_end != nullptr;
}

// ---- Timing -----------------------------------------------------------------

enum class Client { Ours, Peer, Floor };

void Exchange(benchmark::State& state, Client client, std::size_t body_bytes) {
  const std::string target = Body_Target(body_bytes);
  const std::string url = Url_For(target);
  Curl_Handle curl = Make_Curl();
  if (curl == nullptr) {
    state.SkipWithError("no curl handle");
    return;
  }
  for (auto _ : state) {
    std::size_t length = 0;
    const bool fetched = client == Client::Ours   ? Ours_Get(target, &length)
                         : client == Client::Peer ? Curl_Get(curl.get(), url, &length)
                                                  : Floor_Get(target, &length);
    if (!fetched || length != body_bytes) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_bytes));
}

// ---- Peak memory ------------------------------------------------------------

constexpr const char* Client_Names[] = {"ours", "peer", "floor"};

const char* Name_Of(Client client) { return Client_Names[static_cast<int>(client)]; }

// Growth of the resident high-water mark after an exchange; for ours also
// after the worker's filing of the answer and after its pickup.
struct Peak_Steps {
  std::size_t exchange = 0;
  std::size_t filed = 0;
  std::size_t picked_up = 0;
};

bool Run_Client(const char* client, const std::string& target, std::size_t* length) {
  if (std::strcmp(client, "ours") == 0) return Ours_Get(target, length);
  if (std::strcmp(client, "floor") == 0) return Floor_Get(target, length);
  Curl_Handle curl = Make_Curl();
  return curl != nullptr && Curl_Get(curl.get(), Url_For(target), length);
}

// The worker's steps after its exchange: the answer's storage becomes the
// record, which is filed and then picked up.
// Growth of the high-water mark over before.
std::size_t Growth(std::size_t before) {
  const std::size_t peak = Peak_Resident_Bytes();
  return peak > before ? peak - before : 0;
}

bool Ours_Through_Pickup(const std::string& target, std::size_t before, Peak_Steps& steps) {
  Http_Body body;
  if (!Http_Get(target.c_str(), &body)) return false;
  steps.exchange = Growth(before);
  Keyed_Record* record =
      Adopt_Record(Result_Key, body.block, body.offset, body.length, Result_Lifetime);
  if (record == nullptr) return false;
  Record_Table table;
  Lock lock;
  {
    Lock_Hold hold(lock);
    if (!Put_Record(table, record)) {
      Release_Record(record);
      return false;
    }
  }
  steps.filed = Growth(before);
  const char16_t key[] = u"HTTPBODY";
  int length = 0;
  Pick_Up(table, lock, &length, key);
  steps.picked_up = Growth(before);
  Release_Answers();
  return static_cast<std::size_t>(length) == body.length;
}

}  // namespace

int Peak_Memory_Main(const char* client, const char* body_bytes) {
  const std::size_t bytes = std::strtoull(body_bytes, nullptr, 10);
  const std::string target = Body_Target(bytes);
  std::size_t length = 0;
  // The first exchange sets the heap up; the second is measured.
  if (!Run_Client(client, target, &length) || length != bytes) return 1;
  const std::size_t before = Process_Resident_Bytes();
  if (!Reset_Peak_Resident()) return 1;
  Peak_Steps steps;
  if (std::strcmp(client, "ours") == 0) {
    if (!Ours_Through_Pickup(target, before, steps)) return 1;
  } else {
    if (!Run_Client(client, target, &length) || length != bytes) return 1;
    steps.exchange = Growth(before);
  }
  std::printf("%zu %zu %zu\n", steps.exchange, steps.filed, steps.picked_up);
  return 0;
}

namespace {

// Runs Peak_Memory_Main in a child process; false when it failed.
bool Measure_Peak(Client client, std::size_t body_bytes, Peak_Steps& steps) {
  char program[PATH_MAX];
  const ssize_t program_length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (program_length <= 0) return false;
  program[program_length] = '\0';
  const std::string command = std::string("'") + program + "' " + Peak_Memory_Flag + " " +
                              Name_Of(client) + " " + std::to_string(body_bytes);
  std::FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return false;
  const int read =
      std::fscanf(child, "%zu %zu %zu", &steps.exchange, &steps.filed, &steps.picked_up);
  return pclose(child) == 0 && read == 3;
}

void Peak_Memory(benchmark::State& state, Client client, std::size_t body_bytes) {
  Peak_Steps steps;
  for (auto _ : state) {
    if (!Measure_Peak(client, body_bytes, steps)) {
      state.SkipWithError("the measuring process failed");
      return;
    }
  }
  state.counters["body_bytes"] = static_cast<double>(body_bytes);
  state.counters["exchange_peak_bytes"] = static_cast<double>(steps.exchange);
  if (client == Client::Ours) {
    state.counters["filed_peak_bytes"] = static_cast<double>(steps.filed);
    state.counters["pickup_peak_bytes"] = static_cast<double>(steps.picked_up);
  }
}

}  // namespace

void Register_Http_Benchmarks() {
  for (std::size_t i = 0; i < std::size(Http_Body_Sizes); ++i) {
    const std::size_t bytes = Http_Body_Sizes[i];
    for (Client client : {Client::Ours, Client::Peer, Client::Floor}) {
      const std::string name = std::string("http_get/") + Size_Names[i] + "/" + Name_Of(client);
      With_Quartiles(benchmark::RegisterBenchmark(name.c_str(), Exchange, client, bytes))
          ->UseRealTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  for (std::size_t i = 0; i < std::size(Http_Body_Sizes); ++i) {
    for (Client client : {Client::Ours, Client::Peer, Client::Floor}) {
      const std::string name = std::string("http_memory/") + Size_Names[i] + "/" + Name_Of(client);
      benchmark::RegisterBenchmark(name.c_str(), Peak_Memory, client, Http_Body_Sizes[i])
          ->Iterations(1)
          ->Repetitions(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}
