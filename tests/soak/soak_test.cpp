// Long runs of each build's exports against loopback servers, checking that
// resident memory stays where it was after a warm-up: nothing the library
// keeps may grow with use. Each run first does a tenth of its work to warm up
// the heap, the thread caches and the server, then the whole of it. The
// figures go to the test's output.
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

constexpr std::size_t Memory_Tolerance = 1024 * 1024;
constexpr std::size_t Warm_Up_Share = 10;  // the warm-up does this fraction of the work
constexpr std::size_t Kibibyte = 1024;
// An answer or line due at once arrives within this.
constexpr auto Result_Limit = 10s;
// Between pickups that found nothing: short, yet long enough to leave the
// processor to the worker and the server.
constexpr auto Poll_Pause = 50us;

// Runs work(size / Warm_Up_Share), measures, runs work(size), measures again,
// reports both and checks the growth.
void Measure(const char* name, std::size_t size, const std::function<void(std::size_t)>& work) {
  work(size / Warm_Up_Share);
  if (::testing::Test::HasFatalFailure()) return;
  const std::size_t before = Process_Resident_Bytes();
  const auto start = Clock::now();
  work(size);
  const std::chrono::duration<double> took = Clock::now() - start;
  const std::size_t after = Process_Resident_Bytes();
  std::printf("soak %s: %zu; resident %zu KiB after warm-up, %zu KiB after (%+lld KiB), %.1f s\n",
              name, size, before / Kibibyte, after / Kibibyte,
              (static_cast<long long>(after) - static_cast<long long>(before)) /
                  static_cast<long long>(Kibibyte),
              took.count());
  EXPECT_LE(after, before + Memory_Tolerance) << name;
}

// The number after name= in text, or -1.
long long Field(const std::string& text, const std::string& name) {
  const std::size_t at = text.find(name + "=");
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + name.size() + 1);
}

// The echo of the target, padded with as many KiB as the query's days ask for.
Http_Reply Padded_Echo(const std::string& target) {
  Http_Reply reply = Echo_Target(target);
  const long long kib = Field(target, "&days");
  if (kib > 0) reply.text.append(static_cast<std::size_t>(kib) * Kibibyte, 'x');
  return reply;
}

class Soak : public ::testing::Test {
 protected:
  void TearDown() override {
    if (module.handle != nullptr) Unload_Script_Module(module);
  }

  void Load(const char* path, Build_Kind kind) {
    ASSERT_TRUE(Load_Script_Module(path, kind, module));
    int started = 0;
    ASSERT_EQ(module.start(&started), 1);
    ASSERT_EQ(started, 1);
  }

  // Submits a query under key with the given days and account.
  void Query(const std::u16string& key, int days, int account) {
    Query_Fields fields;
    fields.key = key;
    fields.days = days;
    fields.account = account;
    ASSERT_EQ(Submit(module, fields), 1);
  }

  // Picks key up until it answers; counts the pickups made.
  std::string Wait_For(const std::u16string& key, std::size_t& pickups) {
    const auto deadline = Clock::now() + Result_Limit;
    do {
      const std::u16string answer = Pick_Up_Text(module, key);
      ++pickups;
      if (!answer.empty()) return Narrow(answer);
      std::this_thread::sleep_for(Poll_Pause);
    } while (Clock::now() < deadline);
    ADD_FAILURE() << "no answer under " << Narrow(key);
    return "";
  }

  Script_Module module;
};

TEST_F(Soak, RequestBuildPickupsFromThreadsThatComeAndGo) {
  constexpr std::size_t Pickups = 1000000;
  constexpr std::size_t Pickups_Per_Thread = 10000;
  constexpr int Large_Answer_KiB = 256;
  const std::u16string key = u"PICKUP01";
  const std::vector<std::u16string> absent_keys = {u"ABSENT01", u"ABSENT02", u"ABSENT03"};
  Instant_Http_Server server(TEST_HTTP_PORT, Padded_Echo);
  Load(REQUEST_MODULE_FILE, Build_Kind::Request);

  // Each thread takes a large answer and then a small one, so its answer
  // storage grows and shrinks, and what it keeps must go when it ends. The
  // rest of its pickups find nothing.
  auto pick_up_on_a_thread = [&] {
    std::size_t pickups = 0;
    for (int kib : {Large_Answer_KiB, 0}) {
      Query(key, kib, 0);
      const std::string answer = Wait_For(key, pickups);
      EXPECT_GT(answer.size(), static_cast<std::size_t>(kib) * Kibibyte);
    }
    for (; pickups < Pickups_Per_Thread; ++pickups) {
      const std::u16string answer = Pick_Up_Text(module, absent_keys[pickups % absent_keys.size()]);
      if (!answer.empty()) ADD_FAILURE() << "an answer under a key never queried";
    }
  };
  Measure("pickups", Pickups, [&](std::size_t pickups) {
    for (std::size_t done = 0; done < pickups && !HasFailure(); done += Pickups_Per_Thread) {
      std::thread(pick_up_on_a_thread).join();
    }
  });
}

TEST_F(Soak, RequestBuildQueryCycles) {
  constexpr std::size_t Cycles = 100000;
  // Queries in flight at once, each under its own key.
  const std::vector<std::u16string> keys = {u"CYCLEV00", u"CYCLEV01", u"CYCLEV02", u"CYCLEV03",
                                            u"CYCLEV04", u"CYCLEV05", u"CYCLEV06", u"CYCLEV07"};
  // Every so often an answer larger than one receive, so the worker's answer
  // storage grows and must go again.
  constexpr std::size_t Large_Answer_Every = 16;
  constexpr int Large_Answer_KiB = 32;
  Instant_Http_Server server(TEST_HTTP_PORT, Padded_Echo);
  Load(REQUEST_MODULE_FILE, Build_Kind::Request);

  Measure("query cycles", Cycles, [&](std::size_t cycles) {
    std::size_t pickups = 0;
    for (std::size_t first = 0; first < cycles && !HasFailure(); first += keys.size()) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const int cycle = static_cast<int>(first + i);
        Query(keys[i], cycle % Large_Answer_Every == 0 ? Large_Answer_KiB : 0, cycle);
      }
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string answer = Wait_For(keys[i], pickups);
        if (Field(answer, "&account") != static_cast<long long>(first + i)) {
          ADD_FAILURE() << "answer to another query: " << answer.substr(0, 200);
        }
      }
    }
  });
}

TEST_F(Soak, StreamingBuildStreamedLines) {
  constexpr std::size_t Lines = 1000000;
  constexpr std::size_t Keys = 64;
  const std::string marker_key = "MARKER01";
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < Keys; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "LINE%04zu", i);
    keys.push_back(key);
  }
  std::vector<std::u16string> wide_keys;
  for (const std::string& key : keys) wide_keys.push_back(Wide(key));
  Flood_Stream_Server server(TEST_STREAM_PORT, keys, false);
  Load(STREAMING_MODULE_FILE, Build_Kind::Streaming);
  ASSERT_TRUE(server.Wait_For_Connections(1));

  // The server ends each batch with a marker line; lines are filed in order,
  // so once the marker is in, the whole batch is. Meanwhile the lines are
  // picked up, a key at a time.
  int batch = 0;
  Measure("streamed lines", Lines, [&](std::size_t lines) {
    const std::string marker = marker_key + " " + std::to_string(++batch);
    server.Send_Lines(lines, marker + "\n");
    const auto deadline = Clock::now() + Result_Limit + std::chrono::seconds(lines / 10000);
    std::size_t next_key = 0;
    while (Narrow(Pick_Up_Text(module, Wide(marker_key))) != marker) {
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "the batch did not arrive";
        return;
      }
      const std::size_t key = next_key++ % Keys;
      const std::string line = Narrow(Pick_Up_Text(module, wide_keys[key]));
      if (!line.empty() && line.compare(0, keys[key].size() + 1, keys[key] + " ") != 0) {
        ADD_FAILURE() << "line under another key: " << line;
        return;
      }
      std::this_thread::yield();
    }
  });
}

}  // namespace
