// Loads, starts, works and unloads each build two hundred times with work in
// flight, the way a terminal reloads scripts, and checks that nothing stays
// behind: not the module, nor a thread, nor a descriptor, nor (where it can
// be measured) memory. Each build alternates between its variant with the
// usual pauses and the one without, so the streaming reader is found in its
// pause after a receive as well as in the middle of one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/script_host.h"
#include "host/wide_text.h"
#include "process.h"
#include "tests/support/flood_stream_server.h"
#include "tests/support/instant_http_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int Cycles = 200;
// Cycles run before memory is first measured, to warm up the heap and the
// loader's caches.
constexpr int Warm_Up_Cycles = 20;
constexpr bool Check_Memory = CHECK_RESIDENT_MEMORY;
// The request build's usual variant looks its server's name up at every
// start; the one without pauses has a dotted address and looks nothing up,
// and is the only one reloaded under ThreadSanitizer, which cannot follow
// the C library's lookup threads.
const std::vector<const char*> Request_Variants =
    RELOAD_WITH_NAME_LOOKUPS ? std::vector<const char*>{REQUEST_MODULE_FILE, REQUEST_NOPAUSE_FILE}
                             : std::vector<const char*>{REQUEST_NOPAUSE_FILE};
constexpr std::size_t Memory_Tolerance = 1024 * 1024;
constexpr std::size_t Kibibyte = 1024;
// The work of a cycle is under way within this.
constexpr auto Work_Limit = 5s;
// The C library's name lookup threads linger for about a second after their
// last lookup; a thread still there after this stays behind.
constexpr auto Settle_Limit = 5s;
constexpr auto Settle_Poll = 10ms;

struct Process_Counts {
  std::size_t threads;
  std::size_t descriptors;
};

// The counts before any cycle. A first thread of the program's own makes
// ThreadSanitizer start its background thread, which stays for good.
Process_Counts Counts_Before() {
  std::thread([] {}).join();
  return {Process_Thread_Count(), Process_Handle_Count()};
}

// The counts once the thread count is down to at most threads, or once
// Settle_Limit has passed.
Process_Counts Settled_Counts(std::size_t threads) {
  const auto deadline = Clock::now() + Settle_Limit;
  while (Process_Thread_Count() > threads && Clock::now() < deadline)
    std::this_thread::sleep_for(Settle_Poll);
  return {Process_Thread_Count(), Process_Handle_Count()};
}

// Runs Warm_Up_Cycles and then Cycles cycles of load, start, work and unload,
// the variants taken in turn, and checks after each unload that the module is
// gone; then checks the memory the measured cycles left.
void Reload(const char* build, Build_Kind kind, const std::vector<const char*>& variants,
            const std::function<void(const Script_Module&, int cycle)>& work) {
  std::size_t memory_before = 0;
  const auto start = Clock::now();
  for (int cycle = 0; cycle < Warm_Up_Cycles + Cycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const char* path = variants[static_cast<std::size_t>(cycle) % variants.size()];
    Script_Module module;
    ASSERT_TRUE(Load_Script_Module(path, kind, module));
    int started = 0;
    EXPECT_EQ(module.start(&started), 1);
    EXPECT_EQ(started, 1);
    work(module, cycle);
    Unload_Script_Module(module);
    ASSERT_FALSE(Module_Is_Loaded(path));
    if (::testing::Test::HasFailure()) return;
    if (cycle + 1 == Warm_Up_Cycles && Check_Memory) memory_before = Process_Resident_Bytes();
  }
  const std::chrono::duration<double> took = Clock::now() - start;
  std::printf("reload %s: %d cycles in %.1f s\n", build, Warm_Up_Cycles + Cycles, took.count());
  if (!Check_Memory) return;
  const std::size_t memory_after = Process_Resident_Bytes();
  std::printf("reload %s: resident %zu KiB after warm-up, %zu KiB after %d cycles (%+lld KiB)\n",
              build, memory_before / Kibibyte, memory_after / Kibibyte, Cycles,
              (static_cast<long long>(memory_after) - static_cast<long long>(memory_before)) /
                  static_cast<long long>(Kibibyte));
  EXPECT_LE(memory_after, memory_before + Memory_Tolerance);
}

// The server answers a cycle's query according to its days: not at all, or
// with the start of an answer. Either way the exchange is still under way
// when the module is unloaded.
const Http_Reply Unfinished_Replies[] = {
    {"", true},
    {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthe start of an ans", true},
};

TEST(Reload, RequestBuildWithAQueryInFlight) {
  const Process_Counts before = Counts_Before();
  {
    Instant_Http_Server server(TEST_HTTP_PORT, [](const std::string& target) {
      const std::size_t at = target.find("&days=");
      const int days = at == std::string::npos ? 0 : std::atoi(target.c_str() + at + 6);
      return Unfinished_Replies[days % 2];
    });
    Reload("request build", Build_Kind::Request, Request_Variants,
           [&](const Script_Module& module, int cycle) {
             Query_Fields fields;
             fields.key = u"INFLIGHT";
             // Each variant meets both replies.
             fields.days = cycle / static_cast<int>(Request_Variants.size());
             EXPECT_EQ(Submit(module, fields), 1);
             fields.key = u"PENDING1";
             EXPECT_EQ(Submit(module, fields), 1);
             EXPECT_TRUE(server.Wait_For_Requests(static_cast<std::size_t>(cycle) + 1, Work_Limit));
           });
  }
  const Process_Counts after = Settled_Counts(before.threads);
  EXPECT_LE(after.threads, before.threads);
  EXPECT_EQ(after.descriptors, before.descriptors);
}

TEST(Reload, StreamingBuildWhileLinesArrive) {
  const std::string key = "RELOAD01";
  const Process_Counts before = Counts_Before();
  {
    Flood_Stream_Server server(TEST_STREAM_PORT, {key}, true);
    Reload("streaming build", Build_Kind::Streaming,
           {STREAMING_MODULE_FILE, STREAMING_NOPAUSE_FILE}, [&](const Script_Module& module, int) {
             Query_Fields fields;
             fields.key = Wide(key);
             EXPECT_EQ(Submit(module, fields), 1);
             // Once a line is in, the reader is at work on an endless stream.
             const auto deadline = Clock::now() + Work_Limit;
             while (Pick_Up_Text(module, fields.key).empty() && Clock::now() < deadline) {
               std::this_thread::sleep_for(Settle_Poll);
             }
             EXPECT_LT(Clock::now(), deadline) << "no line arrived";
           });
  }
  const Process_Counts after = Settled_Counts(before.threads);
  EXPECT_LE(after.threads, before.threads);
  EXPECT_EQ(after.descriptors, before.descriptors);
}

}  // namespace
