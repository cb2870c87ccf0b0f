// The streaming build under load, loaded from its module file against a
// loopback server that feeds it fast: the newest line a script picks up stays
// current, the reader rests once the feed does, and a flood of distinct keys
// stays within the table's bounds without holding up pickups or the unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/server_interface.h"
#include "host/script_host.h"
#include "host/wide_text.h"
#include "process.h"
#include "tests/support/fake_stream_server.h"
#include "tests/support/paced_feed_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* Module_Path = MODULE_FILE;
constexpr std::uint16_t Port = TEST_STREAM_PORT;
// Sanitizers keep shadow memory and freed blocks of their own, so resident
// memory and the heap's figures say nothing about the library there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool Memory_Is_Own = false;
#else
constexpr bool Memory_Is_Own = true;
#endif

constexpr std::size_t MiB = 1024 * 1024;

// A steady clock the test and its server share, in milliseconds.
std::int64_t Now_Ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

// A key of eight hexadecimal digits, one for each serial.
std::string Serial_Key(std::uint64_t serial) {
  char key[32];
  std::snprintf(key, sizeof key, "%08" PRIx64, serial % 0x100000000u);
  return key;
}

// Appends "<key> <text>" filled with 'x' to length bytes, then a line feed.
void Append_Line(std::string& out, const std::string& key, const std::string& text,
                 std::size_t length) {
  const std::size_t start = out.size();
  out += key;
  out += ' ';
  out += text;
  if (out.size() - start < length) out.append(length - (out.size() - start), 'x');
  out += '\n';
}

// How many times slower than natively the library and the server run here
// (under a sanitizer, Wine, or 32-bit Wine under the emulator), measured once
// per run before the first feed: a plain reader (receives of Receive_Limit
// bytes, memchr for line feeds, each line into a hash table under its first
// eight characters) takes a feed as fast as it comes, through the same
// feeder, sockets and emulator or sanitizer as the tests, and the processor
// time the process spends per MB is compared with the native build's on a
// machine of CI's kind. Processor time, unlike wall time, hardly grows when a
// busy machine holds the threads back. Time bounds widen by the factor and
// feeds slow down as far as it leaves them no room, so that the same
// behaviour is checked everywhere. The native build is the reference, where
// the bounds are set and each still catches its fault: there the factor is 1.
constexpr bool Native_Build = NATIVE_BUILD;
constexpr double Native_Cpu_Ms_Per_MB = 1.9;
// Elsewhere it is at least this: the processor time a process sees misses the
// work done for it outside (the Wine server's), and a busy machine hides more
// of it, since receives then find more bytes waiting (64-bit Wine measured
// 4.9 to 5.7 on an idle machine and 1.8 to 2.2 beside two busy loops per core).
constexpr double Least_Slowdown = 4;
// A calibration gone wrong must not widen the bounds past all meaning.
constexpr double Slowdown_Limit = 100;
// The flood takes about 2% of a core natively, so code up to this many times
// slower still has room for it at its native rate, and slower code gets a
// rate as many times lower as it is slower beyond that; slowed by the whole
// factor, it would fall far short of the table's bounds. The fast feed's
// intake costs far more under Wine than the plain reader shows (at 10 MB/s on
// an idle machine its newest lines were 250 ms old, and beside busy loops
// 5 MB/s held the feeder back), so its rate comes down by the whole factor.
constexpr double Flood_Headroom = 2;

// How many times lower than natively a feed's rate is, for a slowdown and the
// headroom the feed has.
double Rate_Slowdown(double slowdown, double headroom) {
  return std::max(1.0, slowdown / headroom);
}

// The plain reader runs at least this long, and until the process has spent
// enough processor time for the clock's coarse steps to matter little, or, on
// a machine too busy for that, until the limit.
constexpr auto Calibration_Time = 300ms;
constexpr std::int64_t Calibration_Cpu_Ms = 100;
constexpr auto Calibration_Limit = 3s;

double Measure_Slowdown() {
  Paced_Feed_Server feeder(
      Port,
      [](std::uint64_t serial, std::string& out) {
        Append_Line(out, Serial_Key(serial % 1000), std::to_string(serial), 60);
      },
      0);
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  std::error_code error;
  socket.connect({asio::ip::make_address("127.0.0.1"), Port}, error);
  if (error) {
    ADD_FAILURE() << "the calibration's feeder cannot be reached: " << error.message();
    return 1;
  }
  std::unordered_map<std::string, std::string> table;
  std::vector<char> buffer(Receive_Limit);
  std::string line;
  std::uint64_t bytes = 0;
  const auto start = Clock::now();
  const std::int64_t cpu_at_start = Process_Cpu_Ms();
  std::int64_t cpu = 0;
  while (Clock::now() - start < Calibration_Limit &&
         (Clock::now() - start < Calibration_Time || cpu < Calibration_Cpu_Ms)) {
    const std::size_t got = socket.read_some(asio::buffer(buffer), error);
    if (error) break;
    bytes += got;
    const char* at = buffer.data();
    const char* const end = at + got;
    while (const char* feed = static_cast<const char*>(
               std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) {
      line.append(at, feed);
      table[line.substr(0, 8)] = line;
      line.clear();
      at = feed + 1;
    }
    line.append(at, end);
    cpu = Process_Cpu_Ms() - cpu_at_start;
  }
  feeder.Stop_Feed();
  const double ms_per_mb =
      static_cast<double>(cpu) / (static_cast<double>(std::max<std::uint64_t>(bytes, 1)) / 1e6);
  const double ratio = ms_per_mb / Native_Cpu_Ms_Per_MB;
  const double slowdown =
      Native_Build ? 1 : std::min(std::max(ratio, Least_Slowdown), Slowdown_Limit);
  std::printf(
      "calibration: a plain reader took %.1f MB at %.2f ms of processor time per MB, "
      "%.2f times the native %.2f: time bounds widen and the fast feed slows down %.2f times, "
      "the flood %.2f times\n",
      static_cast<double>(bytes) / 1e6, ms_per_mb, ratio, Native_Cpu_Ms_Per_MB, slowdown,
      Rate_Slowdown(slowdown, Flood_Headroom));
  return slowdown;
}

class StreamingFeed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { slowdown = Measure_Slowdown(); }

  void TearDown() override {
    if (module.handle != nullptr) Unload_Script_Module(module);
    server.reset();
  }

  // Loads the module and starts its reader, which the server starts feeding as
  // soon as it connects.
  void Start_Reader() {
    ASSERT_TRUE(Load_Script_Module(Module_Path, Build_Kind::Streaming, module));
    int started = 0;
    ASSERT_EQ(module.start(&started), 1);
    ASSERT_EQ(started, 1);
    ASSERT_TRUE(server->Wait_For_Connections(1));
  }

  std::string Pick(const std::string& key) {
    int length = -1;
    const std::u16string answer = Pick_Up_Text(module, Wide(key), &length);
    EXPECT_EQ(static_cast<std::size_t>(length), answer.size()) << key;
    return Narrow(answer);
  }

  // A time bound as wide as it must be here.
  template <typename Duration>
  static Duration Slowed(Duration bound) {
    return std::chrono::duration_cast<Duration>(bound * slowdown);
  }

  // A feed's rate as high as it may be here, for the headroom it has.
  static std::size_t Slowed_Rate(std::size_t lines_per_second, double headroom) {
    return static_cast<std::size_t>(static_cast<double>(lines_per_second) /
                                    Rate_Slowdown(slowdown, headroom));
  }

  static double slowdown;
  Script_Module module;
  std::unique_ptr<Paced_Feed_Server> server;
};

double StreamingFeed::slowdown = 1;

// A feed of 10 MB/s of 60-byte lines over a thousand keys; one line in a
// hundred goes to one of three fixed keys and carries its send time. The
// server is never held back, a script polling one fixed key every 10 ms holds
// a line sent moments ago, every key ends with its last line, and once the
// feed stops the process falls idle. A reader that rests 100 ms whatever the
// rate took such a feed at 1.3 MB/s, its newest lines seconds old. The age's
// median is bounded, far above a busy machine's scheduling delays and far
// below a reader that falls behind.
TEST_F(StreamingFeed, ATenMegabyteFeedIsTakenWholeAndFreshAndTheReaderRestsAfterIt) {
  constexpr std::size_t Line_Length = 60;
  const std::size_t Lines_Per_Second = Slowed_Rate(10 * 1000 * 1000 / Line_Length, 1);
  constexpr std::uint64_t Keys = 1000;
  constexpr auto Feed_Time = 5s;
  constexpr auto Poll_Interval = 10ms;
  const std::int64_t Median_Age_Limit_Ms = Slowed(std::chrono::milliseconds(250)).count();
  // After the feed, the reader has its last lines to file; then, over the
  // quiet time, a reader that waits for data uses next to no processor time.
  constexpr auto Settle_Time = 500ms;
  constexpr auto Quiet_Time = 1500ms;
  constexpr std::int64_t Quiet_Cpu_Limit_Ms = 150;
  const std::string fixed_keys[] = {"FEEDKEY1", "FEEDKEY2", "FEEDKEY3"};
  // The last line made for each key, by the server's thread; read once the
  // feed has stopped.
  std::vector<std::string> last_line(Keys + 3);

  server = std::make_unique<Paced_Feed_Server>(
      Port,
      [&](std::uint64_t serial, std::string& out) {
        const std::size_t start = out.size();
        std::size_t slot = 0;
        if (serial % 100 == 99) {
          slot = Keys + serial / 100 % 3;
          Append_Line(out, fixed_keys[slot - Keys], std::to_string(Now_Ms()) + " ", Line_Length);
        } else {
          slot = serial % Keys;
          Append_Line(out, Serial_Key(slot), std::to_string(serial), Line_Length);
        }
        last_line[slot].assign(out, start, out.size() - start - 1);
      },
      Lines_Per_Second);
  Start_Reader();

  const std::string& key = fixed_keys[0];
  const auto start = Clock::now();
  const std::int64_t cpu_at_start = Process_Cpu_Ms();
  std::int64_t newest_sent = Now_Ms();  // of the lines this script holds
  std::vector<std::int64_t> ages;
  while (Clock::now() - start < Feed_Time) {
    const std::string line = Pick(key);
    if (!line.empty()) {
      ASSERT_EQ(line.compare(0, key.size() + 1, key + " "), 0) << line;
      newest_sent =
          std::max<std::int64_t>(newest_sent, std::strtoll(&line[key.size()], nullptr, 10));
    }
    ages.push_back(Now_Ms() - newest_sent);
    std::this_thread::sleep_for(Poll_Interval);
  }
  const std::uint64_t lines_fed = server->Lines_Written();
  const std::uint64_t bytes_fed = server->Bytes_Written();
  server->Stop_Feed();
  const std::int64_t feed_cpu = Process_Cpu_Ms() - cpu_at_start;

  std::this_thread::sleep_for(Settle_Time);
  const std::int64_t cpu_before_quiet = Process_Cpu_Ms();
  std::this_thread::sleep_for(Quiet_Time);
  const std::int64_t quiet_cpu = Process_Cpu_Ms() - cpu_before_quiet;

  std::size_t keys_behind = 0;
  for (std::uint64_t slot = 0; slot < last_line.size(); ++slot) {
    const std::string& expected = last_line[slot];
    if (expected.empty()) continue;
    const std::string held = Pick(expected.substr(0, 8));
    // The polled key's last line may have been picked up already.
    if (held != expected && !(held.empty() && expected.compare(0, 8, key) == 0)) ++keys_behind;
  }
  std::sort(ages.begin(), ages.end());
  const std::int64_t median_age = ages[ages.size() / 2];
  const auto planned_lines = static_cast<std::uint64_t>(Lines_Per_Second) *
                             std::chrono::duration_cast<std::chrono::seconds>(Feed_Time).count();
  std::printf("fast feed: %" PRIu64 " bytes in %lld s; newest line's age at pickup: median %" PRId64
              " ms, 99th percentile %" PRId64 " ms; processor %" PRId64
              " ms during the feed, %" PRId64 " ms in %lld ms of quiet\n",
              bytes_fed, static_cast<long long>(Feed_Time.count()), median_age,
              ages[ages.size() * 99 / 100], feed_cpu, quiet_cpu,
              static_cast<long long>(Quiet_Time.count()));
  // The server was never held back: the client took the feed as it came.
  EXPECT_GE(lines_fed, planned_lines * 9 / 10);
  EXPECT_EQ(keys_behind, 0u);
  EXPECT_LE(median_age, Median_Age_Limit_Ms);
  EXPECT_LE(quiet_cpu, Quiet_Cpu_Limit_Ms);
}

// A flood of distinct keys, well past 10 000 lines a second, for three times
// the lines' lifetime (20 s in this build), so that the purge is at work
// beside the table's bounds: phases of short lines (the line bound is reached
// first) alternate with phases where one line in eight runs to one or two
// kilobytes.
// Resident memory stays within what a full table may hold, pickups of present
// and absent keys answer at once, and unload is quick and gives the memory back.
TEST_F(StreamingFeed, AFloodOfDistinctKeysStaysWithinTheTableBoundsAndHoldsUpNothing) {
  constexpr auto Flood_Time = 60s;
  constexpr auto Phase_Time = 10s;
  const std::size_t Lines_Per_Second = Slowed_Rate(12000, Flood_Headroom);
  constexpr int Pickups = 10000;
  constexpr auto Pickup_Interval =
      std::chrono::duration_cast<Clock::duration>(Flood_Time) / Pickups;
  // Resident memory is read every this many pickups: the trim that comes
  // first holds the allocator, so it never runs beside a timed pickup.
  constexpr int Pickups_Per_Reading = 40;
  // A present key: the line this many lines before the newest the server
  // wrote, which the table holds unless the bounds let it go.
  constexpr std::uint64_t Present_Lag = 20000;
  const auto Pickup_Limit = Slowed(std::chrono::microseconds(5000));
  // A pickup is timed by the wall clock, which also counts the times the
  // system stops the test's thread (or the reader inside its short hold of the
  // lock): on a busy machine, or a virtual one, that happens now and then for
  // 5 to 30 ms. Beside each pickup the test times a control of about the same
  // length that takes no lock: the pickups that pass the limit may number a
  // few times the controls that do, plus a few. A lock held for long, the
  // fault this guards, stalls a large share of the pickups.
  constexpr int Stalled_Pickups_Allowed = 10;
  constexpr int Stalled_Pickups_Per_Control = 3;
  constexpr auto Shortest_Control = std::chrono::microseconds(20);
  const auto Longest_Control = Pickup_Limit / 5;
  // Unload is quick: its wall time on a busy machine is mostly the wait for
  // the reader to be scheduled (up to about 200 ms seen beside four busy
  // loops on two cores). A reader the stop signal does not wake holds it for
  // its whole pause or until the thread's wait gives up (750 ms).
  const auto Unload_Limit = Slowed(std::chrono::milliseconds(600));
  // The table's bounds: 64 MiB of payload and 100 000 lines, each line's
  // record costing at most 256 bytes beside its payload (the record's fields,
  // the allocator's header and rounding, its share of the hash's buckets).
  // The margin covers the allocator's partly used pages, the pickups' answer
  // storage and the server's chunk.
  constexpr std::size_t Table_Limit = 64 * MiB + 100000 * 256;
  constexpr std::size_t Resident_Margin = 16 * MiB;
  // What unload may leave in use on the heap. Resident memory is only
  // reported after unload: the allocator keeps the free top of the reader's
  // arena, which no trim hands back.
  constexpr std::size_t Heap_Left_Limit = 256 * 1024;

  const auto flood_start = Clock::now();
  server = std::make_unique<Paced_Feed_Server>(
      Port,
      [&](std::uint64_t serial, std::string& out) {
        const bool short_lines = (Clock::now() - flood_start) / Phase_Time % 2 == 0;
        const std::size_t length =
            short_lines || serial % 8 != 0 ? 16 + serial % 48 : 1000 + serial * 7919 % 1048;
        Append_Line(out, Serial_Key(serial), "", length);
      },
      Lines_Per_Second);
  const std::size_t resident_before = Process_Resident_Bytes();
  const std::size_t heap_before = Process_Heap_Bytes();
  Start_Reader();

  const auto start = Clock::now();
  const std::int64_t cpu_at_start = Process_Cpu_Ms();
  std::size_t resident_peak = resident_before;
  Clock::duration slowest_pickup{};
  int pickups_over_1ms = 0;
  int pickups_over_limit = 0;
  int controls_over_limit = 0;
  std::size_t present_found = 0;
  for (int i = 0; i < Pickups; ++i) {
    std::this_thread::sleep_until(start + i * Pickup_Interval);
    const std::uint64_t written = server->Lines_Written();
    const bool present = i % 2 == 0;
    const std::string key =
        present ? Serial_Key(written > Present_Lag ? written - Present_Lag : written / 2)
                : "ABSENT" + std::to_string(i % 90 + 10);
    const auto before = Clock::now();
    const std::string line = Pick(key);
    const Clock::duration took = Clock::now() - before;
    slowest_pickup = std::max(slowest_pickup, took);
    if (took > 1ms) ++pickups_over_1ms;
    if (took >= Pickup_Limit) ++pickups_over_limit;
    // The control: a spin as long as the pickup took, short of the limit, on
    // the same thread: the system stops it as often as it stops a pickup.
    const Clock::duration control_length = std::max<Clock::duration>(
        Shortest_Control, std::min<Clock::duration>(took, Longest_Control));
    const auto control_start = Clock::now();
    while (Clock::now() - control_start < control_length) {
    }
    if (Clock::now() - control_start >= Pickup_Limit) ++controls_over_limit;
    if (!line.empty()) {
      // The whole line of that key: its key, a space, then the filler alone.
      ASSERT_TRUE(present) << key;
      ASSERT_EQ(line.compare(0, key.size() + 1, key + " "), 0) << key;
      ASSERT_EQ(line.find_first_not_of('x', key.size() + 1), std::string::npos) << key;
      ++present_found;
    }
    if (i % Pickups_Per_Reading == 0) {
      resident_peak = std::max(resident_peak, Process_Resident_Bytes());
    }
  }
  const double flood_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::uint64_t lines_fed = server->Lines_Written();
  const std::uint64_t bytes_fed = server->Bytes_Written();
  server->Stop_Feed();
  const std::int64_t flood_cpu = Process_Cpu_Ms() - cpu_at_start;

  const auto unload_start = Clock::now();
  Unload_Script_Module(module);
  const auto unload_time = Clock::now() - unload_start;
  server.reset();
  const std::size_t resident_after = Process_Resident_Bytes();
  const std::size_t heap_after = Process_Heap_Bytes();

  const auto in_us = [](Clock::duration time) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(time).count());
  };
  std::printf(
      "flood: %" PRIu64 " lines, %" PRIu64 " MiB in %.1f s, processor %" PRId64
      " ms; resident %zu MiB before, peak +%zu "
      "MiB (limit +%zu), after unload %+lld KiB; heap after unload %+lld KiB; slowest of %d "
      "pickups %lld us (%d over 1 ms, %d over the limit, %d controls over it; %zu present lines "
      "found); unload %lld us\n",
      lines_fed, bytes_fed / MiB, flood_seconds, flood_cpu, resident_before / MiB,
      (resident_peak - resident_before) / MiB, (Table_Limit + Resident_Margin) / MiB,
      (static_cast<long long>(resident_after) - static_cast<long long>(resident_before)) / 1024,
      (static_cast<long long>(heap_after) - static_cast<long long>(heap_before)) / 1024, Pickups,
      in_us(slowest_pickup), pickups_over_1ms, pickups_over_limit, controls_over_limit,
      present_found, in_us(unload_time));

  // The flood came at the rate asked for: the reader kept taking it.
  EXPECT_GE(static_cast<double>(lines_fed) / flood_seconds, Lines_Per_Second * 0.9);
  EXPECT_GT(present_found, 0u);
  EXPECT_LE(pickups_over_limit,
            Stalled_Pickups_Allowed + Stalled_Pickups_Per_Control * controls_over_limit);
  EXPECT_LT(unload_time, Unload_Limit);
  if (Memory_Is_Own) {
    EXPECT_LE(resident_peak, resident_before + Table_Limit + Resident_Margin);
    EXPECT_LE(heap_after, heap_before + Heap_Left_Limit);
  }
}

// A server that feeds a line every 10 ms, each with its send time, and never
// reads; a script subscribes in a loop, so the connection fills and its sends
// block until their deadline. The reader goes on taking the feed meanwhile:
// the script that polls the feed never waits long for a newer line, and no
// call passes the ten seconds an export may take. A reader that needed the
// lock a blocked send holds took no line for 9 s, then handed out lines 8.9 s
// old as the newest. The gap's bound is far above a busy machine's scheduling
// delays and a reconnect's pause, far below the send's bound.
TEST_F(StreamingFeed, ABlockedSendHoldsTheStreamBackNeither) {
  constexpr std::size_t Lines_Per_Second = 100;
  constexpr auto Export_Limit = 10s;
  const auto Gap_Limit = Slowed(std::chrono::milliseconds(1000));
  constexpr auto Poll_Interval = 10ms;
  const std::string key = "STAMP001";
  server = std::make_unique<Paced_Feed_Server>(
      Port,
      // The feed outlives this body until TearDown: the maker keeps its own key.
      [key](std::uint64_t, std::string& out) {
        Append_Line(out, key, std::to_string(Now_Ms()), 40);
      },
      Lines_Per_Second, /*reading=*/false);
  Start_Reader();

  std::atomic<bool> blocked{false};
  std::atomic<bool> done{false};
  std::atomic<long> calls{0};
  Clock::duration longest_call{};
  std::thread script([&] {
    Query_Fields fields;
    fields.key = u"RESUB001";
    while (!done) {
      const auto before = Clock::now();
      EXPECT_EQ(Submit(module, fields), 1);
      ++calls;
      const Clock::duration took = Clock::now() - before;
      longest_call = std::max(longest_call, took);
      // A send held this long waited for its deadline: the connection was full.
      if (took > Export_Limit / 2) blocked = true;
    }
  });
  const auto give_up = Clock::now() + 60s;
  auto last_line_at = Clock::now();
  Clock::duration longest_gap{};
  std::int64_t newest_sent = 0;
  // Until a send has been held to its deadline, and a while after.
  auto end = give_up;
  while (Clock::now() < end) {
    const std::string line = Pick(key);
    if (!line.empty()) {
      const std::int64_t sent = std::strtoll(&line[key.size()], nullptr, 10);
      if (sent > newest_sent) {
        newest_sent = sent;
        longest_gap = std::max(longest_gap, Clock::now() - last_line_at);
        last_line_at = Clock::now();
      }
    }
    if (blocked && end == give_up) end = Clock::now() + 1s;
    std::this_thread::sleep_for(Poll_Interval);
  }
  done = true;
  script.join();
  server->Stop_Feed();
  std::printf("a blocked send: %ld calls, longest %lld ms; longest gap between lines %lld ms\n",
              calls.load(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(longest_call).count()),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(longest_gap).count()));
  ASSERT_TRUE(blocked) << "the connection never filled";
  EXPECT_LT(longest_call, Export_Limit);
  EXPECT_LT(longest_gap, Gap_Limit);
}

// The reader gives a new connection every kept line while its server sends
// many megabytes before it reads anything, through small buffers: the reader
// takes the flood as it goes, the server then reads every line, and the one
// connection stands. A reader that sent them all before receiving would wait
// for the server as the server waited for it, whenever the kept lines were
// more than the connection's buffers hold, until the send's bound ended the
// connection, again and again.
TEST_F(StreamingFeed, KeptLinesReachAServerThatSendsMuchBeforeItReads) {
  const auto Flood_Bytes = static_cast<std::size_t>(16 * MiB / Rate_Slowdown(slowdown, 1));
  ASSERT_TRUE(Load_Script_Module(Module_Path, Build_Kind::Streaming, module));
  int started = 0;
  ASSERT_EQ(module.start(&started), 1);
  // The server is down: every line is kept for the connection to come.
  std::string expected;
  for (std::size_t i = 0; i < 1024; ++i) {
    Query_Fields fields;
    const std::string key = "KEPT" + Serial_Key(i).substr(4);
    fields.key = Wide(key);
    ASSERT_EQ(Submit(module, fields), 1);
    expected += "TICKER:EURUSD:60:" + key + "\r\n";
  }
  Fake_Stream_Server flood(Port, /*reading=*/false);
  ASSERT_TRUE(flood.Wait_For_Connections(1));
  std::string lines;
  while (lines.size() < Flood_Bytes)
    Append_Line(lines, "FLOOD001", std::to_string(lines.size()), 60);
  flood.Send(lines);
  flood.Start_Reading();
  EXPECT_TRUE(flood.Wait_For_Received(expected.size(), 15s));
  // Compared whole, not shown: a thousand lines.
  EXPECT_TRUE(flood.Received() == expected) << flood.Received().size() << " bytes received";
  EXPECT_EQ(flood.Connections(), 1u);
  EXPECT_FALSE(Pick("FLOOD001").empty());
}

}  // namespace
