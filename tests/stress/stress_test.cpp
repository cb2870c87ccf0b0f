// Eight script threads call every export of a build at once, for a bounded
// time, while the build's background thread works against a loopback server.
// Under ThreadSanitizer this finds data races; in every build it finds
// deadlocks (the run must end in time) and results handed out twice, out of
// order or under a key they do not belong to.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/script_host.h"
#include "host/wide_text.h"
#include "tests/support/flood_stream_server.h"
#include "tests/support/instant_http_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int Callers = 8;
// Each caller calls until this time has passed or it has made this many calls.
constexpr auto Run_Time = 2s;
constexpr int Call_Limit = 1000000;
// Callers not done this long after the run are taken to be deadlocked.
constexpr auto Deadlock_Limit = 60s;
// What is still due after the run arrives within this.
constexpr auto Drain_Limit = 10s;
constexpr auto Drain_Poll = 1ms;

// Runs body(caller) on Callers threads at once and waits for them. A
// deadlocked thread can be neither joined nor left behind, so a run that does
// not end in time ends the process.
void Run_Callers(const std::function<void(int caller)>& body) {
  std::mutex lock;
  std::condition_variable done_signal;
  int done = 0;
  std::vector<std::thread> threads;
  for (int caller = 0; caller < Callers; ++caller) {
    threads.emplace_back([&, caller] {
      body(caller);
      std::lock_guard<std::mutex> hold(lock);
      ++done;
      done_signal.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> hold(lock);
    if (!done_signal.wait_for(hold, Run_Time + Deadlock_Limit, [&] { return done == Callers; })) {
      std::fprintf(stderr, "%d of %d callers still in the exports: deadlock\n", Callers - done,
                   Callers);
      std::abort();
    }
  }
  for (std::thread& thread : threads) thread.join();
}

// Calls body until the run's time or call count is spent.
template <typename Body>
void Call_For_A_While(Body body) {
  const auto end = Clock::now() + Run_Time;
  for (int call = 0; call < Call_Limit && Clock::now() < end; ++call) body();
}

// The number after name= in text, or -1.
long long Field(const std::string& text, const std::string& name) {
  const std::size_t at = text.find(name + "=");
  if (at == std::string::npos) return -1;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str() + at + name.size() + 1, &end, 10);
  return end == text.c_str() + at + name.size() + 1 ? -1 : value;
}

// Counts the faults of one kind and keeps the first, so that a broken build
// reports each kind once rather than once per call.
struct Faults {
  std::size_t count = 0;
  std::string first;
  void Add(const std::string& fault) {
    if (count++ == 0) first = fault;
  }
};

struct Loaded_Module {
  Script_Module module;
  ~Loaded_Module() {
    if (module.handle != nullptr) Unload_Script_Module(module);
  }
};

// ---- Request build ----------------------------------------------------------

// A few keys every caller submits under, then one key of each caller's own.
const std::vector<std::u16string> Request_Keys = {
    u"SHAREDV1", u"SHAREDD2", u"SHAREDA3", u"OWNV0000", u"OWNV0001", u"OWNV0002",
    u"OWNV0003", u"OWNV0004", u"OWNV0005", u"OWNV0006", u"OWNV0007"};
constexpr int Shared_Keys = 3;

// A result as picked up: the key asked for, and the submission its body names.
struct Result_Pick {
  int key;
  int submitter;
  int sequence;
};

// What one caller did. Each submission carries the caller (days) and a
// sequence number counting the caller's submissions (account), which the
// server echoes back in the body.
struct Request_Caller {
  std::vector<int> key_of_sequence;
  std::vector<int> last_sequence = std::vector<int>(Request_Keys.size(), -1);
  std::vector<Result_Pick> picks;
  int unexpected_calls = 0;
  std::vector<std::string> unreadable_answers;
};

// Reads the submission a body names; false when it names none.
bool Read_Pick(const std::string& body, int key, Result_Pick& pick) {
  const long long submitter = Field(body, "&days");
  const long long sequence = Field(body, "&account");
  if (body.empty() || body.back() != '\n' || submitter < 0 || submitter >= Callers ||
      sequence < 0 || sequence >= Call_Limit) {
    return false;
  }
  pick = {key, static_cast<int>(submitter), static_cast<int>(sequence)};
  return true;
}

// Picks the key up once; records a result, if any, under picker.
void Pick_Result(const Script_Module& module, int key, Request_Caller& picker) {
  int length = -1;
  const std::string body = Narrow(Pick_Up_Text(module, Request_Keys[key], &length));
  if (length < 0 || static_cast<std::size_t>(length) != body.size()) ++picker.unexpected_calls;
  if (body.empty()) return;
  Result_Pick pick{};
  if (Read_Pick(body, key, pick)) {
    picker.picks.push_back(pick);
  } else if (picker.unreadable_answers.size() < 3) {
    picker.unreadable_answers.push_back(body);
  }
}

TEST(Stress, RequestBuildHandsEachResultOnceUnderItsOwnKey) {
  Instant_Http_Server server(TEST_HTTP_PORT);
  Loaded_Module loaded;
  ASSERT_TRUE(Load_Script_Module(REQUEST_MODULE_FILE, Build_Kind::Request, loaded.module));
  const Script_Module& module = loaded.module;

  std::vector<Request_Caller> callers(Callers);
  Run_Callers([&](int caller) {
    Request_Caller& self = callers[caller];
    std::minstd_rand random(static_cast<unsigned>(caller) + 1);
    Query_Fields fields;
    fields.days = caller;
    Call_For_A_While([&] {
      const unsigned choice = random() % 16;
      if (choice < 5) {
        const int key =
            choice % 2 == 0 ? static_cast<int>(random() % Shared_Keys) : Shared_Keys + caller;
        fields.key = Request_Keys[key];
        fields.account = static_cast<int>(self.key_of_sequence.size());
        if (Submit(module, fields) != 1) ++self.unexpected_calls;
        self.last_sequence[key] = fields.account;
        self.key_of_sequence.push_back(key);
      } else if (choice < 15) {
        Pick_Result(module, static_cast<int>(random() % Request_Keys.size()), self);
      } else {
        int started = 0;
        if (module.start(&started) != 1 || started != 1) ++self.unexpected_calls;
      }
    });
  });

  Request_Caller drain;
  std::vector<const Request_Caller*> pickers;
  for (const Request_Caller& caller : callers) pickers.push_back(&caller);
  pickers.push_back(&drain);

  // The last submission queued under a key is never replaced, so its result
  // is filed and picked up, during the run or now.
  auto answered_last = [&](int key) {
    for (const Request_Caller* picker : pickers) {
      for (const Result_Pick& pick : picker->picks) {
        if (pick.key == key && callers[pick.submitter].last_sequence[key] == pick.sequence) {
          return true;
        }
      }
    }
    return false;
  };
  const auto drain_end = Clock::now() + Drain_Limit;
  for (int key = 0; key < static_cast<int>(Request_Keys.size()); ++key) {
    while (!answered_last(key) && Clock::now() < drain_end) {
      Pick_Result(module, key, drain);
      std::this_thread::sleep_for(Drain_Poll);
    }
    EXPECT_TRUE(answered_last(key)) << "no result for the last submission under key " << key;
  }

  std::set<std::pair<int, int>> handed_out;
  Faults wrong_key, twice, out_of_order;
  std::size_t results = 0;
  for (const Request_Caller* picker : pickers) {
    EXPECT_EQ(picker->unexpected_calls, 0);
    for (const std::string& answer : picker->unreadable_answers) {
      ADD_FAILURE() << "answer names no submission: " << answer;
    }
    // Per key and submitter, one picker sees the submissions in the order made.
    std::map<std::pair<int, int>, int> last_seen;
    for (const Result_Pick& pick : picker->picks) {
      const std::string name = std::to_string(pick.submitter) + "/" + std::to_string(pick.sequence);
      const std::vector<int>& made = callers[pick.submitter].key_of_sequence;
      if (static_cast<std::size_t>(pick.sequence) >= made.size() ||
          made[pick.sequence] != pick.key) {
        wrong_key.Add(name + " under key " + std::to_string(pick.key));
      }
      if (!handed_out.insert({pick.submitter, pick.sequence}).second) twice.Add(name);
      auto seen = last_seen.find({pick.key, pick.submitter});
      if (seen != last_seen.end() && seen->second >= pick.sequence) out_of_order.Add(name);
      last_seen[{pick.key, pick.submitter}] = pick.sequence;
    }
    results += picker->picks.size();
  }
  EXPECT_EQ(wrong_key.count, 0u) << "results under a key they were not submitted under, first "
                                 << wrong_key.first;
  EXPECT_EQ(twice.count, 0u) << "results handed out twice, first " << twice.first;
  EXPECT_EQ(out_of_order.count, 0u)
      << "results older than one picked up before, first " << out_of_order.first;
  std::size_t submissions = 0;
  for (const Request_Caller& caller : callers) submissions += caller.key_of_sequence.size();
  std::printf("request stress: %zu submissions, %zu exchanges, %zu results picked up\n",
              submissions, server.Requests(), results);
}

// ---- Streaming build --------------------------------------------------------

const std::vector<std::string> Flood_Keys = {"FLOOD000", "FLOOD001", "FLOOD002", "FLOOD003",
                                             "FLOOD004", "FLOOD005", "FLOOD006", "FLOOD007"};

// Subscription keys: the last two are of kinds the build refuses to send.
const std::vector<std::string> Subscription_Keys = {"SUBV0001", "SUBD0002", "SUBB0003", "SUBW0004"};
constexpr int Sent_Subscription_Keys = 2;

constexpr int Untouched = 77;

struct Line_Pick {
  int key;
  unsigned long long serial;
};

// What one caller did. Each caller subscribes with its number as the
// timeframe, so every subscription line names its caller.
struct Streaming_Caller {
  std::vector<int> subscriptions = std::vector<int>(Subscription_Keys.size(), 0);
  std::vector<Line_Pick> picks;
  int starts = 0;  // start-ups that started the reader
  int unexpected_calls = 0;
  std::vector<std::string> foreign_lines;  // lines picked up under another key
};

std::string Subscription_Line(int caller, const std::string& key) {
  return "TICKER:EURUSD:" + std::to_string(caller) + ":" + key + "\r\n";
}

TEST(Stress, StreamingBuildHandsEachLineOnceUnderItsOwnKey) {
  Flood_Stream_Server server(TEST_STREAM_PORT, Flood_Keys, true);
  Loaded_Module loaded;
  ASSERT_TRUE(Load_Script_Module(STREAMING_MODULE_FILE, Build_Kind::Streaming, loaded.module));
  const Script_Module& module = loaded.module;

  std::vector<Streaming_Caller> callers(Callers);
  Run_Callers([&](int caller) {
    Streaming_Caller& self = callers[caller];
    std::minstd_rand random(static_cast<unsigned>(caller) + 1);
    Query_Fields fields;
    fields.timeframe = caller;
    Call_For_A_While([&] {
      const unsigned choice = random() % 16;
      if (choice < 3) {
        const int key = static_cast<int>(random() % Subscription_Keys.size());
        fields.key = Wide(Subscription_Keys[key]);
        if (Submit(module, fields) != 1) ++self.unexpected_calls;
        ++self.subscriptions[key];
      } else if (choice < 15) {
        const int key = static_cast<int>(random() % Flood_Keys.size());
        int length = -1;
        const std::string line = Narrow(Pick_Up_Text(module, Wide(Flood_Keys[key]), &length));
        if (length < 0 || static_cast<std::size_t>(length) != line.size()) ++self.unexpected_calls;
        if (line.empty()) return;
        const std::string prefix = Flood_Keys[key] + " ";
        char* end = nullptr;
        const unsigned long long serial =
            std::strtoull(line.c_str() + std::min(prefix.size(), line.size()), &end, 10);
        if (line.compare(0, prefix.size(), prefix) != 0 || *end != '\0' ||
            server.Key_Of(serial) != Flood_Keys[key]) {
          if (self.foreign_lines.size() < 3) self.foreign_lines.push_back(line);
          return;
        }
        self.picks.push_back({key, serial});
      } else {
        int written = Untouched;
        const int outcome = module.start(&written);
        if (outcome == 1 && written == 1) {
          ++self.starts;
        } else if (outcome != 2 || written != Untouched) {
          ++self.unexpected_calls;
        }
      }
    });
  });

  int starts = 0;
  std::map<std::string, int> expected_lines;
  std::set<unsigned long long> handed_out;
  Faults twice, out_of_order;
  std::size_t lines = 0;
  for (int caller = 0; caller < Callers; ++caller) {
    const Streaming_Caller& self = callers[caller];
    starts += self.starts;
    EXPECT_EQ(self.unexpected_calls, 0);
    for (const std::string& line : self.foreign_lines) {
      ADD_FAILURE() << "line picked up under another key: " << line;
    }
    for (int key = 0; key < Sent_Subscription_Keys; ++key) {
      const std::string line = Subscription_Line(caller, Subscription_Keys[key]);
      expected_lines[line] += self.subscriptions[key];
    }
    // Per key, one caller sees the lines in the order the server sent them.
    std::vector<unsigned long long> last_serial(Flood_Keys.size(), 0);
    std::vector<bool> seen(Flood_Keys.size(), false);
    for (const Line_Pick& pick : self.picks) {
      if (!handed_out.insert(pick.serial).second) twice.Add(std::to_string(pick.serial));
      if (seen[pick.key] && last_serial[pick.key] >= pick.serial) {
        out_of_order.Add(std::to_string(pick.serial));
      }
      seen[pick.key] = true;
      last_serial[pick.key] = pick.serial;
    }
    lines += self.picks.size();
  }
  EXPECT_EQ(twice.count, 0u) << "lines handed out twice, first " << twice.first;
  EXPECT_EQ(out_of_order.count, 0u)
      << "lines older than one picked up before, first " << out_of_order.first;
  EXPECT_EQ(starts, 1) << "start-ups that started a reader";
  EXPECT_GT(lines, 0u);

  // Lines sent from eight threads at once arrive whole on the one connection,
  // each at least once and at most once a call: the calls made before the
  // connection was up are kept and go out once each when it is. Refused kinds
  // send nothing. A last line, sent once the callers are done, arrives after
  // every line sent before it.
  const std::string last = Subscription_Line(Callers, Subscription_Keys[0]);
  Query_Fields last_fields;
  last_fields.timeframe = Callers;
  last_fields.key = Wide(Subscription_Keys[0]);
  ASSERT_EQ(Submit(module, last_fields), 1);
  const auto drain_end = std::chrono::steady_clock::now() + Drain_Limit;
  while (server.Received().find(last) == std::string::npos &&
         std::chrono::steady_clock::now() < drain_end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string received = server.Received();
  const std::size_t last_at = received.find(last);
  ASSERT_NE(last_at, std::string::npos) << "the last line never arrived";
  received.erase(last_at, last.size());
  std::map<std::string, int> received_lines;
  for (std::size_t at = 0; at < received.size();) {
    const std::size_t end = received.find("\r\n", at);
    const std::size_t next = end == std::string::npos ? received.size() : end + 2;
    ++received_lines[received.substr(at, next - at)];
    at = next;
  }
  for (auto it = expected_lines.begin(); it != expected_lines.end();) {
    it = it->second == 0 ? expected_lines.erase(it) : std::next(it);
  }
  for (const auto& [line, calls] : expected_lines) {
    const auto found = received_lines.find(line);
    const int count = found == received_lines.end() ? 0 : found->second;
    EXPECT_GE(count, 1) << line;
    EXPECT_LE(count, calls) << line;
  }
  for (const auto& [line, count] : received_lines) {
    EXPECT_EQ(expected_lines.count(line), 1u) << "a line no call made: " << line << count;
  }
  EXPECT_EQ(server.Connections(), 1u);
  std::size_t subscriptions = 0;
  for (const auto& line : received_lines) subscriptions += static_cast<std::size_t>(line.second);
  std::printf("streaming stress: %zu subscription lines, %zu lines picked up\n", subscriptions,
              lines);
}

}  // namespace
