// The request build, loaded from its module file the way the terminal loads
// it, against a loopback fake HTTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/script_host.h"
#include "host/wide_text.h"
#include "process.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/holding_relay.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* Module_Path = MODULE_FILE;
constexpr std::uint16_t Port = TEST_HTTP_PORT;
constexpr const char* No_Data = " \n";
constexpr std::size_t Mebibyte = std::size_t{1024} * 1024;
// The most bytes of an answer the library reads, header included.
constexpr std::size_t Answer_Limit = 64 * Mebibyte;
// The most payload the results hold together.
constexpr std::size_t Results_Budget = 256 * Mebibyte;
// The most requests that wait for the worker.
constexpr std::size_t Queue_Bound = 100000;
constexpr std::chrono::milliseconds Stall_Limit(TEST_STALL_LIMIT_MS);
constexpr std::chrono::milliseconds Exchange_Limit(TEST_EXCHANGE_LIMIT_MS);

Http_Script Endless_Answer() {
  Http_Script script;
  script.chunks = {"HTTP/1.0 200 OK\r\n\r\n"};
  script.ending = Http_Script::Ending::Endless;
  return script;
}

// An answer sent one byte per write.
Http_Script Trickled_Answer(const std::string& body) {
  Http_Script script;
  for (char byte : "HTTP/1.0 200 OK\r\n\r\n" + body) script.chunks.emplace_back(1, byte);
  return script;
}

// An answer as a failure message shows it: a long one by its length alone.
std::string Shown(const std::string& answer) {
  return answer.size() <= 64 ? answer : "(" + std::to_string(answer.size()) + " bytes)";
}

// An eight-character key: the prefix, then the number in as many digits as fit.
std::u16string Numbered_Key(const char* prefix, std::size_t number) {
  char key[16];
  std::snprintf(key, sizeof key, "%s%0*zu", prefix, static_cast<int>(8 - std::strlen(prefix)),
                number);
  return Wide(key);
}

std::string Request_Text(const std::string& query_line) {
  return "GET " + query_line + " HTTP/1.0\r\nHost: localhost\r\nConnection: close\r\n\r\n";
}

// The target of a raw request: the text between "GET " and " HTTP/1.0".
std::string Target(const std::string& request) {
  const std::size_t end = request.find(" HTTP/1.0");
  return request.size() > 4 && end != std::string::npos ? request.substr(4, end - 4) : request;
}

class RequestBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Load_Script_Module(Module_Path, Build_Kind::Request, module));
  }

  void TearDown() override {
    if (module.handle != nullptr) Unload_Script_Module(module);
    server.reset();
  }

  void Start_Server() {
    server.reset();
    server = std::make_unique<Fake_Http_Server>(Port);
  }

  void Init() {
    int started = 0;
    ASSERT_EQ(module.start(&started), 1);
    ASSERT_EQ(started, 1);
  }

  void Query(const std::u16string& key) {
    Query_Fields fields;
    fields.key = key;
    ASSERT_EQ(Submit(module, fields), 1);
  }

  // Polls the pickup until it answers or the deadline passes.
  std::string Wait_For_Result(const std::u16string& key, std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    do {
      int length = -1;
      const std::u16string answer = Pick_Up_Text(module, key, &length);
      EXPECT_EQ(static_cast<std::size_t>(length), answer.size());
      if (!answer.empty()) return Narrow(answer);
      std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return "(no result)";
  }

  Script_Module module;
  std::unique_ptr<Fake_Http_Server> server;
};

TEST_F(RequestBuild, WholeCycleSendsTheExactRequestAndHandsTheBodyBackOnce) {
  Start_Server();
  server->Add_Script(Ok_Answer("A;B\n"));
  Init();
  Query_Fields fields;
  fields.key = u"ABCD1234";
  fields.symbol = u"EUR/USD";
  fields.timeframe = -1;
  fields.usertime = u"2026.12.01 10:00:00";
  fields.ver = u"2.1";
  fields.days = 7;
  fields.company = u"Two Words\u00e9";
  fields.account = 42;
  ASSERT_EQ(Submit(module, fields), 1);

  EXPECT_EQ(Wait_For_Result(u"ABCD1234"), "A;B\n");
  ASSERT_EQ(server->Requests().size(), 1u);
  EXPECT_EQ(server->Requests()[0],
            Request_Text("/mt5/orvantabramin.php?symbol=EUR%2FUSD&timeframe=-1"
                         "&usertime=2026%2E12%2E01%2010%3A00%3A00"
                         "&lastopen=2026%2E12%2E01%2000%3A00%3A00&instrument=EURUSD"
                         "&lastloaded=2026%2E12%2E01%2000%3A00%3A00&mtgmt=2&orvanta=2.0"
                         "&ver=2%2E1&days=7&customstart=2026%2E11%2E01%2000%3A00%3A00"
                         "&customend=2026%2E12%2E01%2000%3A00%3A00&company=Two%20Words%E9"
                         "&account=42"));
  int length = -1;
  EXPECT_EQ(Pick_Up_Text(module, u"ABCD1234", &length), u"");
  EXPECT_EQ(length, 0);
  // A null key answers empty too.
  EXPECT_EQ(Narrow(module.pickup(&length, nullptr)), "");
  EXPECT_EQ(length, 0);
}

TEST_F(RequestBuild, KindLetterChoosesTheServerPath) {
  Start_Server();
  Init();
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"ABCV", "orvantaostrel"},  {u"ABCD", "orvantabramin"},   {u"ABCA", "orvantaq"},
      {u"ABCB", "orvantaj"},       {u"ABCP", "orvantaks"},       {u"ABCC", "orvantalurm"},
      {u"ABCW", "orvantatesk"},    {u"ABCI", "orvantacalvetor"}, {u"ABCT", "orvantawendrol"},
      {u"ABCG", "orvantafostrum"}, {u"ABCR", "orvantapilgorn"},  {u"ABCd", "orvantaostrel"},
      {u"AB", "orvantaostrel"},
  };
  for (const auto& c : cases) Query(c.first);
  ASSERT_TRUE(server->Wait_For_Requests(cases.size(), 10s));
  const std::vector<std::string> requests = server->Requests();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Target(requests[i]).rfind("/mt5/" + cases[i].second + ".php?symbol=", 0), 0u)
        << requests[i];
  }
}

TEST_F(RequestBuild, TextsAreCutToTheirLimitsBeforeConversion) {
  Start_Server();
  Init();
  Query_Fields cut;
  cut.key = u"ABCV";
  cut.symbol = u"ABCDEFGHIJKLMNO";                      // 15 characters: 12 go out
  cut.company = std::u16string(129, u'c') + u"\u0416";  // beyond 128: no effect
  Query_Fields wide;
  wide.key = u"ABCW";
  wide.company = u"Co\u0416";  // not narrow: goes out empty
  wide.ver = u"\u0100";
  ASSERT_EQ(Submit(module, cut), 1);
  ASSERT_EQ(Submit(module, wide), 1);
  ASSERT_TRUE(server->Wait_For_Requests(2));
  const std::string first = Target(server->Requests()[0]);
  const std::string second = Target(server->Requests()[1]);
  EXPECT_NE(first.find("symbol=ABCDEFGHIJKL&"), std::string::npos) << first;
  EXPECT_NE(first.find("&company=" + std::string(128, 'c') + "&account="), std::string::npos);
  EXPECT_NE(second.find("&ver=&days="), std::string::npos) << second;
  EXPECT_NE(second.find("&company=&account=12345"), std::string::npos) << second;
}

TEST_F(RequestBuild, NullTextRefusesTheQueryAndFilesNothing) {
  Start_Server();
  const std::u16string k = u"NULL", t = u"t";
  for (int missing = 0; missing < 11; ++missing) {
    const char16_t* texts[11];
    for (int i = 0; i < 11; ++i) texts[i] = i == 0 ? k.c_str() : t.c_str();
    texts[missing] = nullptr;
    EXPECT_EQ(module.submit(nullptr, texts[0], texts[1], 1, texts[2], texts[3], texts[4], texts[5],
                            texts[6], texts[7], 1, texts[8], texts[9], texts[10], 1),
              -1)
        << "text " << missing;
  }
  // A null reserved pointer is no failure.
  EXPECT_EQ(module.submit(nullptr, u"GOOD", t.c_str(), 1, t.c_str(), t.c_str(), t.c_str(),
                          t.c_str(), t.c_str(), t.c_str(), 1, t.c_str(), t.c_str(), t.c_str(), 1),
            1);
  Init();
  EXPECT_EQ(Wait_For_Result(u"GOOD"), "default\n");
  ASSERT_EQ(server->Requests().size(), 1u);
  EXPECT_EQ(Wait_For_Result(u"NULL", 300ms), "(no result)");
}

TEST_F(RequestBuild, QueriesFiledBeforeStartUpAreFetchedOldestFirstWithReplacement) {
  Start_Server();
  Query_Fields fields;
  fields.key = u"ABCV";
  fields.symbol = u"FIRST";
  ASSERT_EQ(Submit(module, fields), 1);
  fields.key = u"ABCW";
  fields.symbol = u"OTHER";
  ASSERT_EQ(Submit(module, fields), 1);
  // Replaces the pending ABCV, which moves behind ABCW.
  fields.key = u"ABCV";
  fields.symbol = u"SECOND";
  ASSERT_EQ(Submit(module, fields), 1);
  Init();
  // A second start-up starts nothing further.
  int started = 0;
  EXPECT_EQ(module.start(&started), 1);
  EXPECT_EQ(started, 1);

  ASSERT_TRUE(server->Wait_For_Requests(2));
  EXPECT_EQ(Wait_For_Result(u"ABCV"), "default\n");
  const std::vector<std::string> requests = server->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("symbol=OTHER&"), std::string::npos);
  EXPECT_NE(requests[1].find("symbol=SECOND&"), std::string::npos);
}

TEST_F(RequestBuild, EachAnswerKindFilesItsResult) {
  Start_Server();
  Init();
  const std::string big(25000, 'x');
  Http_Script big_answer;
  big_answer.chunks = {"HTTP/1.0 200 OK\r\n\r\n" + big.substr(0, 9000), big.substr(9000, 9000),
                       big.substr(18000) + "end"};
  Http_Script reset;
  reset.chunks = {"HTTP/1.0 200 OK\r\n\r\npart of"};
  reset.ending = Http_Script::Ending::Reset;
  Http_Script silent;
  silent.ending = Http_Script::Ending::Hold;
  Http_Script split_header;
  split_header.chunks = {"HTTP/1.0 200 OK\r\n", "\r\nsplit\n"};

  const struct {
    const char16_t* key;
    Http_Script script;
    std::string result;
  } cases[] = {
      {u"OK", Ok_Answer("A;B\n"), "A;B\n"},
      {u"NOTFOUND", {{"HTTP/1.0 404 Not Found\r\n\r\nnot here"}}, "not here"},
      {u"NOBODY", {{"HTTP/1.0 200 OK\r\nServer: x\r\n\r\n"}}, No_Data},
      {u"NOBLANK", {{"HTTP/1.0 200 OK\r\nServer: x\r\n"}}, No_Data},
      {u"NUL", {{std::string("HTTP/1.0 200 OK\r\n\r\nbefore\0after", 31)}}, "before"},
      {u"BIG", big_answer, big + "end"},
      {u"SPLIT", split_header, "split\n"},
      {u"RESET", reset, No_Data},
      {u"SILENT", silent, No_Data},
      {u"EMPTY", {{}}, No_Data},
      {u"TRICKLE", Trickled_Answer("one byte at a time\n"), "one byte at a time\n"},
      {u"ENDLESS", Endless_Answer(), No_Data},
      {u"AFTER", Ok_Answer("served again\n"), "served again\n"},
  };
  for (const auto& c : cases) {
    server->Add_Script(c.script);
    Query(c.key);
    EXPECT_EQ(Wait_For_Result(c.key), c.result) << Narrow(c.key);
  }
}

// An answer whose header gives its length is whole once that many bytes of
// body have arrived, whether or not the server closes; cut short, it is no
// answer. Without a usable length the body runs to the close. Every case is
// served well before the stall limit, which only a wait for the close of a
// held connection reaches.
TEST_F(RequestBuild, ContentLengthFramesTheAnswer) {
  const auto answer = [](std::vector<std::string> chunks, Http_Script::Ending ending) {
    Http_Script script;
    script.chunks = std::move(chunks);
    script.ending = ending;
    return script;
  };
  constexpr auto Close = Http_Script::Ending::Close;
  constexpr auto Hold = Http_Script::Ending::Hold;
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  const std::string over_limit = std::to_string(Answer_Limit);
  const struct {
    const char16_t* key;
    Http_Script script;
    std::string result;
  } cases[] = {
      {u"CUT", answer({ok + "Content-Length: 20\r\n\r\ncut short"}, Close), No_Data},
      {u"CUTPIECE", answer({ok + "Content-", "Length: 20\r", "\n\r\ncut", " short"}, Close),
       No_Data},
      {u"HELD", answer({ok + "Content-Length: 5\r\n\r\nheld\n"}, Hold), "held\n"},
      {u"HELDPART", answer({ok + "Content-Length: 11\r\n\r", "\nhel", "d in parts"}, Hold),
       "held in par"},
      {u"LOWER", answer({ok + "content-length:  6 \r\n\r\nlower\n"}, Hold), "lower\n"},
      {u"ZERO", answer({ok + "Content-Length: 0\r\n\r\nstray\n"}, Hold), No_Data},
      {u"PAST", answer({ok + "Content-Length: 4\r\n\r\nA;B\nnot the body"}, Close), "A;B\n"},
      {u"NOLENGTH", answer({ok + "Server: x\r\n\r\nto the", " close\n"}, Close), "to the close\n"},
      {u"NOTNUM", answer({ok + "Content-Length: 4x\r\n\r\nto the close\n"}, Close),
       "to the close\n"},
      {u"TWICE", answer({ok + "Content-Length: 4\r\nContent-Length: 5\r\n\r\nA;B\nx"}, Close),
       No_Data},
      {u"OVER", answer({ok + "Content-Length: " + over_limit + "\r\n\r\nbig"}, Hold), No_Data},
      {u"AFTER", Ok_Answer("served again\n"), "served again\n"},
  };
  Start_Server();
  Init();
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.key));
    server->Add_Script(c.script);
    const auto submitted = Clock::now();
    Query(c.key);
    EXPECT_EQ(Wait_For_Result(c.key, Stall_Limit + 5s), c.result);
    EXPECT_LT(Clock::now() - submitted, Stall_Limit / 2);
  }
}

// A relay in front of the server keeps the connection open after the
// server's close: the answer, framed by its length, is filed whole at once.
TEST_F(RequestBuild, AnAnswerThroughARelayThatHoldsTheConnectionIsFiledAtOnce) {
  Fake_Http_Server upstream(0);
  Holding_Relay relay(Port, upstream.Port());
  const std::string body(100000, 'r');
  upstream.Add_Script(Framed_Answer(body + "end\n"));
  Init();
  const auto submitted = Clock::now();
  Query(u"RELAYED");
  const std::string result = Wait_For_Result(u"RELAYED", Stall_Limit + 5s);
  EXPECT_TRUE(result == body + "end\n") << Shown(result);
  const auto took = Clock::now() - submitted;
  EXPECT_LT(took, Stall_Limit / 2);
  std::printf(
      "[ time     ] filed through the relay after %lld ms (stall limit %lld ms)\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
      static_cast<long long>(Stall_Limit.count()));
  EXPECT_EQ(upstream.Requests().size(), 1u);
}

TEST_F(RequestBuild, AnswersAreReadUpToTheLimitAndNoFurther) {
  Start_Server();
  Init();
  const std::string header = "HTTP/1.0 200 OK\r\n\r\n";
  const std::size_t body_at_limit = Answer_Limit - header.size();
  server->Add_Script({{header + std::string(body_at_limit - 3, 'a') + "end"}});
  Query(u"ATLIMIT");
  const std::string result = Wait_For_Result(u"ATLIMIT", 60s);
  EXPECT_EQ(result.size(), body_at_limit);
  EXPECT_EQ(result.substr(result.size() - 4), "aend");
  server->Add_Script({{header + std::string(body_at_limit + 1, 'b')}});
  Query(u"OVER");
  EXPECT_EQ(Wait_For_Result(u"OVER", 60s), No_Data);
}

// Answers that never go quiet for the stall limit yet never end: each fails
// once its bound has passed, no sooner and not much later, and the query
// submitted behind it is served.
TEST_F(RequestBuild, SlowAnswersEndAtTheirBoundAndTheNextQueryIsServed) {
  const std::string header = "HTTP/1.0 200 OK\r\n\r\n";
  // One byte per pause, the pause under the stall limit: less than 1 KiB per
  // stall window.
  Http_Script trickle;
  trickle.chunks = {header};
  for (char byte : std::string("forty bytes that arrive one at a time..\n")) {
    trickle.chunks.emplace_back(1, byte);
  }
  trickle.pause = Stall_Limit * 5 / 6;
  trickle.ending = Http_Script::Ending::Hold;
  // 2 KiB every 500 ms, far more than 1 KiB per stall window, for twice the
  // exchange limit.
  Http_Script steady;
  steady.pause = std::chrono::milliseconds(500);
  steady.chunks = {header};
  steady.chunks.resize(1 + 2 * static_cast<std::size_t>(Exchange_Limit / steady.pause),
                       std::string(2048, 's'));
  steady.ending = Http_Script::Ending::Hold;
  // The worker's pause and the pickup's polling come on top of a bound; an
  // exchange judged only when a byte arrives would fail one trickle pause
  // late, past this.
  constexpr auto Slack = std::chrono::milliseconds(1500);
  // The library's clock may read a little behind the test's.
  constexpr auto Clock_Tolerance = std::chrono::milliseconds(100);

  const struct {
    const char* name;
    Http_Script script;
    std::chrono::milliseconds bound;
  } cases[] = {{"a byte per 5/6 of the stall limit", trickle, Stall_Limit},
               {"2 KiB per 500 ms without end", steady, Exchange_Limit}};
  Start_Server();
  Init();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->Add_Script(c.script);
    const auto submitted = Clock::now();
    Query(u"SLOW");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Query(u"NEXT");
    EXPECT_EQ(Wait_For_Result(u"SLOW", c.bound + Slack), No_Data);
    const auto took_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - submitted).count();
    EXPECT_GE(took_ms, (c.bound - Clock_Tolerance).count());
    EXPECT_LT(took_ms, (c.bound + Slack).count());
    std::printf("[ time     ] %s: no data after %lld ms\n", c.name,
                static_cast<long long>(took_ms));
    EXPECT_EQ(Wait_For_Result(u"NEXT"), "default\n");
  }
}

// Answers nobody picks up fill the results up to their budget; each answer
// that would pass it is the no-data text instead, and memory stays bounded.
// Once the answers are picked up, large answers are filed again.
TEST_F(RequestBuild, ResultsHoldAnswersUpToTheirBudget) {
  constexpr std::size_t Body_Bytes = 60 * Mebibyte;
  constexpr std::size_t Answers = TEST_PILE_ANSWERS;
  constexpr std::size_t Filed_Whole = Results_Budget / Body_Bytes;
  static_assert(Answers > Filed_Whole, "the pile goes past the budget");
  // What the test process itself may add while the pile arrives: the fake
  // server's filler, the pickups' small texts and the heap's rounding.
  constexpr std::size_t Baseline_Margin = 32 * Mebibyte;
  Http_Script large;
  large.chunks = {"HTTP/1.0 200 OK\r\n\r\n"};
  large.filler_bytes = Body_Bytes;
  const std::string shown_whole = "(" + std::to_string(Body_Bytes) + " bytes)";

  Start_Server();
  Init();
  // A first exchange sets the worker and the heap up, so the baseline holds
  // what a running module holds.
  Query(u"WARMUP");
  ASSERT_EQ(Wait_For_Result(u"WARMUP"), "default\n");
  const std::size_t baseline = Process_Resident_Bytes();
  for (std::size_t i = 0; i < Answers; ++i) {
    server->Add_Script(large);
    Query(Numbered_Key("PILE", i));
  }
  // The answers arrive in the order of their queries: once the last one is
  // there, all are. Memory is read while they arrive.
  std::size_t peak = 0;
  std::string last = "(no result)";
  const auto deadline = Clock::now() + Answers * std::chrono::seconds(15);
  while (Clock::now() < deadline) {
    peak = std::max(peak, Process_Resident_Bytes());
    int length = -1;
    last = Narrow(Pick_Up_Text(module, Numbered_Key("PILE", Answers - 1), &length));
    if (!last.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    last = "(no result)";
  }
  peak = std::max(peak, Process_Resident_Bytes());
  EXPECT_EQ(Shown(last), No_Data);
  if (CHECK_RESIDENT_MEMORY) {
    EXPECT_LT(peak, baseline + Results_Budget + Answer_Limit + Baseline_Margin)
        << "peak " << peak / Mebibyte << " MiB over a baseline of " << baseline / Mebibyte
        << " MiB";
    std::printf("[ memory   ] baseline %zu MiB, peak with the pile %zu MiB (+%zu MiB)\n",
                baseline / Mebibyte, peak / Mebibyte, (peak - baseline) / Mebibyte);
  }

  for (std::size_t i = 0; i + 1 < Answers; ++i) {
    SCOPED_TRACE("answer " + std::to_string(i));
    const std::string answer = Wait_For_Result(Numbered_Key("PILE", i), std::chrono::seconds(0));
    if (i < Filed_Whole) {
      EXPECT_EQ(Shown(answer), shown_whole);
      EXPECT_EQ(answer.find_first_not_of('x'), std::string::npos);
    } else {
      EXPECT_EQ(Shown(answer), No_Data);
    }
  }
  server->Add_Script(large);
  Query(u"REFILLED");
  EXPECT_EQ(Shown(Wait_For_Result(u"REFILLED", std::chrono::seconds(60))), shown_whole);
}

// Submissions of new keys past the queue's bound are answered at once with
// the no-data text, before any start-up; below it, and for a key already
// pending, nothing changes.
TEST_F(RequestBuild, QueueHoldsAtMostItsBoundOfPendingRequests) {
  Query_Fields fields;
  for (std::size_t i = 0; i < Queue_Bound; ++i) {
    fields.key = Numbered_Key("Q", i);
    ASSERT_EQ(Submit(module, fields), 1) << i;
  }
  int length = -1;
  EXPECT_EQ(Narrow(Pick_Up_Text(module, Numbered_Key("Q", Queue_Bound - 1), &length)), "");
  fields.key = u"OVERFLOW";
  EXPECT_EQ(Submit(module, fields), 1);
  EXPECT_EQ(Narrow(Pick_Up_Text(module, u"OVERFLOW", &length)), No_Data);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(Narrow(Pick_Up_Text(module, u"OVERFLOW", &length)), "");
  // A pending key is replaced, as below the bound.
  fields.key = Numbered_Key("Q", 1);
  EXPECT_EQ(Submit(module, fields), 1);
  EXPECT_EQ(Narrow(Pick_Up_Text(module, Numbered_Key("Q", 1), &length)), "");

  // The pending requests are fetched, oldest first, once the worker runs;
  // unload drops the rest.
  Start_Server();
  Init();
  EXPECT_EQ(Wait_For_Result(Numbered_Key("Q", 0)), "default\n");
}

TEST_F(RequestBuild, NullIntegerPointersAreHarmless) {
  Start_Server();
  server->Add_Script(Ok_Answer("kept\n"));
  // Without a result pointer the worker still starts.
  EXPECT_EQ(module.start(nullptr), 1);
  Query(u"NULLPTR");
  ASSERT_TRUE(server->Wait_For_Requests(1));
  // Without a length pointer the pickup answers empty and takes nothing.
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    EXPECT_EQ(Narrow(module.pickup(nullptr, u"NULLPTR")), "");
    if (Wait_For_Result(u"NULLPTR", 0ms) != "(no result)") return;
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "the result was never filed, or a null length pointer took it";
}

TEST_F(RequestBuild, RefusedConnectionFilesNoDataAndTheNextQueryWorks) {
  Init();
  Query(u"REFUSED");
  EXPECT_EQ(Wait_For_Result(u"REFUSED"), No_Data);
  Start_Server();
  Query(u"WORKS");
  EXPECT_EQ(Wait_For_Result(u"WORKS"), "default\n");
}

TEST_F(RequestBuild, UnloadDoesNotWaitForTheExchangeAndTheModuleLoadsAgain) {
  Http_Script silent;
  silent.ending = Http_Script::Ending::Hold;
  const struct {
    const char* name;
    Http_Script script;
  } cases[] = {{"silent server", silent}, {"endless answer in flight", Endless_Answer()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start_Server();
    server->Add_Script(c.script);
    Init();
    Query(u"INFLIGHT");
    ASSERT_TRUE(server->Wait_For_Requests(1));
    Query(u"PENDING");
    std::this_thread::sleep_for(200ms);

    const auto before = Clock::now();
    Unload_Script_Module(module);
    // Unload waits for no exchange: it takes at most about 750 ms.
    EXPECT_LT(Clock::now() - before, 1s);
    EXPECT_FALSE(Module_Is_Loaded(Module_Path));

    ASSERT_TRUE(Load_Script_Module(Module_Path, Build_Kind::Request, module));
    int length = -1;
    EXPECT_EQ(Pick_Up_Text(module, u"INFLIGHT", &length), u"");
    Init();
    Query(u"AGAIN");
    EXPECT_EQ(Wait_For_Result(u"AGAIN"), "default\n");
    // The pending request of the earlier load was dropped with it.
    EXPECT_EQ(server->Requests().size(), 2u);
    Unload_Script_Module(module);
    ASSERT_TRUE(Load_Script_Module(Module_Path, Build_Kind::Request, module));
  }
}

// With a name service that takes seconds to answer, the worker looks the
// server up once, when it starts; unload does not wait for the lookup.
TEST_F(RequestBuild, SlowNameServiceHoldsNeitherUnloadNorLaterExchanges) {
  Unload_Script_Module(module);
  constexpr auto Lookup_Time = std::chrono::milliseconds(TEST_LOOKUP_DELAY_MS);
  ASSERT_TRUE(Load_Script_Module(SLOW_LOOKUP_MODULE_FILE, Build_Kind::Request, module));
  Init();
  std::this_thread::sleep_for(200ms);
  auto before = Clock::now();
  Unload_Script_Module(module);
  EXPECT_LT(Clock::now() - before, 1s) << "unload waited for the lookup";
  EXPECT_FALSE(Module_Is_Loaded(SLOW_LOOKUP_MODULE_FILE));

  Start_Server();
  ASSERT_TRUE(Load_Script_Module(SLOW_LOOKUP_MODULE_FILE, Build_Kind::Request, module));
  Init();
  Query(u"FIRST");
  EXPECT_EQ(Wait_For_Result(u"FIRST", Lookup_Time + 10s), "default\n");
  // Later exchanges use the address found: none waits for another lookup.
  before = Clock::now();
  for (const char16_t* key : {u"SECOND", u"THIRD", u"FOURTH"}) {
    Query(key);
    EXPECT_EQ(Wait_For_Result(key), "default\n");
  }
  EXPECT_LT(Clock::now() - before, Lookup_Time);
  Unload_Script_Module(module);
}

TEST_F(RequestBuild, UnloadWithoutStartUpCompletes) {
  Query(u"NEVER");
  Unload_Script_Module(module);
  EXPECT_FALSE(Module_Is_Loaded(Module_Path));
}

}  // namespace
