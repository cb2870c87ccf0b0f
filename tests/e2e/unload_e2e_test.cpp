// Unloading either build while its background thread is at work, the way a
// terminal unloads a module: unload is prompt, leaves nothing of the module in
// the process, and the module loads afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/script_host.h"
#include "host/wide_text.h"
#include "process.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_stream_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr const char* Request_Module = MODULE_FILE;
constexpr const char* Streaming_Module = ORVANTA_STREAMING_E2E_FILE;
constexpr const char* Exit_Program = EXIT_WITH_WORK_IN_FLIGHT_FILE;
constexpr std::uint16_t Http_Port = TEST_HTTP_PORT;
constexpr std::uint16_t Stream_Port = TEST_STREAM_PORT;

// Unload waits at most 750 ms for the background thread.
constexpr auto Unload_Limit = 1s;
constexpr int Cycles = 50;
// The first loads make what the process then keeps: the socket service's
// and the loader's own state.
constexpr int Warm_Up_Cycles = 2;
// Threads of the system's own (a lookup's helper, a thread pool's worker)
// end a few seconds after their last work.
constexpr auto Settle_Limit = 20s;
// What the system makes once, on first need, and keeps (a thread pool of its
// own, caches) may show up during the cycles; a leak of one cycle's handle or
// state shows up fifty times over.
constexpr std::size_t Handle_Slack = 2;
constexpr std::size_t Heap_Slack = 16 * 1024;
// A process that ends with a module's thread at work has ended by then.
constexpr auto Exit_Limit = 20s;

enum class Work {
  Idle,      // the request build's worker between passes, after one exchange
  Exchange,  // the request build's worker waiting for a silent server's answer
  Receive,   // the streaming build's reader waiting for the server's next line
};

const char* Name(Work work) {
  switch (work) {
    case Work::Idle:
      return "request build idle";
    case Work::Exchange:
      return "exchange in flight";
    case Work::Receive:
      return "receive in flight";
  }
  return "";
}

// One load of a build with its fake server. A load that a failed check left
// behind is unloaded before its server stops.
struct Session {
  std::unique_ptr<Fake_Http_Server> http;
  std::unique_ptr<Fake_Stream_Server> stream;
  Script_Module module;
  const char* path = nullptr;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (module.handle != nullptr) Unload_Script_Module(module);
  }
};

// Polls the pickup until it answers or the limit passes.
std::string Wait_For_Pickup(const Script_Module& module, const std::u16string& key) {
  const auto deadline = Clock::now() + 10s;
  do {
    const std::u16string answer = Pick_Up_Text(module, key);
    if (!answer.empty()) return Narrow(answer);
    std::this_thread::sleep_for(10ms);
  } while (Clock::now() < deadline);
  return "(nothing)";
}

// Starts the server and loads the build the work belongs to.
void Load(Session& session, Work work) {
  const bool streaming = work == Work::Receive;
  session.path = streaming ? Streaming_Module : Request_Module;
  if (streaming) {
    session.stream = std::make_unique<Fake_Stream_Server>(Stream_Port);
  } else {
    session.http = std::make_unique<Fake_Http_Server>(Http_Port);
  }
  ASSERT_TRUE(Load_Script_Module(
      session.path, streaming ? Build_Kind::Streaming : Build_Kind::Request, session.module));
}

// Starts the loaded build and puts the work in flight.
void Put_To_Work(Session& session, Work work) {
  int started = 0;
  ASSERT_EQ(session.module.start(&started), 1);
  ASSERT_EQ(started, 1);
  Query_Fields fields;
  fields.key = u"WORK0001";
  switch (work) {
    case Work::Idle:
      ASSERT_EQ(Submit(session.module, fields), 1);
      ASSERT_EQ(Wait_For_Pickup(session.module, fields.key), "default\n");
      break;
    case Work::Exchange: {
      Http_Script silent;
      silent.ending = Http_Script::Ending::Hold;
      session.http->Add_Script(silent);
      ASSERT_EQ(Submit(session.module, fields), 1);
      ASSERT_TRUE(session.http->Wait_For_Requests(1));
      break;
    }
    case Work::Receive:
      ASSERT_TRUE(session.stream->Wait_For_Connections(1));
      ASSERT_EQ(Submit(session.module, fields), 1);
      ASSERT_TRUE(session.stream->Wait_For_Received(1));
      session.stream->Send("WORK0001 line\nLEFT0001 never picked up\n");
      ASSERT_EQ(Wait_For_Pickup(session.module, fields.key), "WORK0001 line");
      break;
  }
}

void Begin(Session& session, Work work) {
  Load(session, work);
  if (!::testing::Test::HasFatalFailure()) Put_To_Work(session, work);
}

// Unloads the module, then stops the server; returns how long the unload took.
Milliseconds End(Session& session) {
  const auto start = Clock::now();
  Unload_Script_Module(session.module);
  const auto took = std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
  session.http.reset();
  session.stream.reset();
  return took;
}

struct Usage {
  std::size_t handles, threads, heap;
};

Usage Measure() { return {Process_Handle_Count(), Process_Thread_Count(), Process_Heap_Bytes()}; }

// What the process holds once the system's own threads, and the handles
// they keep, have had time to go.
Usage Settled(const Usage& before) {
  const auto deadline = Clock::now() + Settle_Limit;
  Usage now = Measure();
  while ((now.threads > before.threads || now.handles > before.handles + Handle_Slack) &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    now = Measure();
  }
  return now;
}

TEST(Unload, IsPromptWhateverTheThreadDoesAndTheModuleLoadsAfresh) {
  for (const Work work : {Work::Idle, Work::Exchange, Work::Receive}) {
    SCOPED_TRACE(Name(work));
    Session first;
    Begin(first, work);
    if (HasFatalFailure()) return;
    const Milliseconds took = End(first);
    std::printf("FreeLibrary, %s: %lld ms\n", Name(work), static_cast<long long>(took.count()));
    EXPECT_LT(took, Unload_Limit);
    EXPECT_FALSE(Module_Is_Loaded(first.path));

    // Loaded again, the module finds nothing of the first load, and the same
    // work goes through anew.
    Session second;
    Load(second, work);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Pick_Up_Text(second.module, u"LEFT0001"), u"");
    Put_To_Work(second, work);
    if (HasFatalFailure()) return;
    EXPECT_LT(End(second), Unload_Limit);
  }
}

TEST(Unload, CyclesWithWorkInFlightLeaveNoHandleThreadOrMemoryBehind) {
  for (const Work work : {Work::Exchange, Work::Receive}) {
    SCOPED_TRACE(Name(work));
    Milliseconds longest{0};
    const auto cycle = [work, &longest] {
      Session session;
      Begin(session, work);
      if (::testing::Test::HasFatalFailure()) return;
      const Milliseconds took = End(session);
      EXPECT_LT(took, Unload_Limit);
      if (took > longest) longest = took;
    };
    for (int i = 0; i < Warm_Up_Cycles && !HasFatalFailure(); ++i) cycle();
    const Usage before = Measure();
    for (int i = 0; i < Cycles && !HasFatalFailure(); ++i) cycle();
    if (HasFatalFailure()) return;
    const Usage after = Settled(before);
    std::printf(
        "%d cycles, %s: longest FreeLibrary %lld ms, handles %zu -> %zu, threads %zu -> %zu, "
        "heap bytes %zu -> %zu\n",
        Cycles, Name(work), static_cast<long long>(longest.count()), before.handles, after.handles,
        before.threads, after.threads, before.heap, after.heap);
    EXPECT_LE(after.handles, before.handles + Handle_Slack);
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LE(after.heap, before.heap + Heap_Slack);
  }
}

TEST(Unload, AnswerStorageOfAnEndedThreadIsFreedWithTheThread) {
  constexpr int Threads = 20;
  constexpr std::size_t Line_Length = 8000;
  Session session;
  Begin(session, Work::Receive);
  if (HasFatalFailure()) return;
  std::string lines;
  for (int i = 0; i < Threads; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "THRD%04d", i);
    lines += key + std::string(Line_Length - 8, 'x') + "\n";
  }
  // Lines are filed in order: once the marker is in, all are.
  session.stream->Send(lines + "MARKER01\n");
  ASSERT_EQ(Wait_For_Pickup(session.module, u"MARKER01"), "MARKER01");

  // Each thread's answer takes twice the line in storage, and picking the line
  // up releases it: the heap shrinks unless the ended threads' storage stays.
  const std::size_t before = Process_Heap_Bytes();
  for (int i = 0; i < Threads; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "THRD%04d", i);
    std::size_t length = 0;
    std::thread script([&] { length = Pick_Up_Text(session.module, Wide(key)).size(); });
    script.join();
    EXPECT_EQ(length, Line_Length) << key;
  }
  EXPECT_LE(Process_Heap_Bytes(), before + Line_Length);
  End(session);
}

TEST(Unload, ProcessEndingWithTheThreadAtWorkEndsPromptly) {
  for (const char* build : {"request", "streaming"}) {
    SCOPED_TRACE(build);
    const auto start = Clock::now();
    EXPECT_EQ(Run_Program(Exit_Program, {build}), 0);
    EXPECT_LT(Clock::now() - start, Exit_Limit);
  }
}

}  // namespace
