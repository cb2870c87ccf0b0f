// The streaming build, loaded from its module file the way the terminal loads
// it, against a loopback fake line server.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <climits>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/script_host.h"
#include "host/wide_text.h"
#include "tests/support/fake_stream_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* Module_Path = MODULE_FILE;
constexpr std::uint16_t Port = TEST_STREAM_PORT;
// Long enough for the reader to finish its pause after a receive (100 ms) and
// wait in the next one.
constexpr auto Reader_Settle = std::chrono::milliseconds(300);

std::string Subscription(const std::string& first_field, int timeframe, const std::string& key) {
  return "TICKER:" + first_field + ":" + std::to_string(timeframe) + ":" + key + "\r\n";
}

class StreamingBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<Fake_Stream_Server>(Port);
    ASSERT_TRUE(Load_Script_Module(Module_Path, Build_Kind::Streaming, module));
  }

  void TearDown() override {
    if (module.handle != nullptr) Unload_Script_Module(module);
    server.reset();
  }

  void Init() {
    int started = 0;
    ASSERT_EQ(module.start(&started), 1);
    ASSERT_EQ(started, 1);
  }

  // Starts the reader and waits for its connection.
  void Init_Connected() {
    Init();
    ASSERT_TRUE(server->Wait_For_Connections(1));
  }

  // Subscribes key to EURUSD and waits until the server has its line.
  void Subscribe(const std::string& key) {
    const std::size_t before = server->Received().size();
    Query_Fields fields;
    fields.key = Wide(key);
    ASSERT_EQ(Submit(module, fields), 1);
    ASSERT_TRUE(server->Wait_For_Received(before + Subscription("EURUSD", 60, key).size()));
  }

  // One pickup, checking the length the export wrote.
  std::string Pick(const std::string& key) {
    int length = -1;
    const std::u16string answer = Pick_Up_Text(module, Wide(key), &length);
    EXPECT_EQ(static_cast<std::size_t>(length), answer.size()) << key;
    return Narrow(answer);
  }

  // Polls the pickup until it answers or the deadline passes.
  std::string Wait_For_Line(const std::string& key, std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    do {
      const std::string line = Pick(key);
      if (!line.empty()) return line;
      std::this_thread::sleep_for(10ms);
    } while (Clock::now() < deadline);
    return "(no line)";
  }

  Script_Module module;
  std::unique_ptr<Fake_Stream_Server> server;
};

// ---- Subscription ---------------------------------------------------------

TEST_F(StreamingBuild, SubscriptionLinesFollowTheInstrumentRuleLimitsAndKindLetters) {
  struct Case {
    std::u16string key, symbol, instrument;
    int timeframe;
    std::string line;  // empty: nothing may be sent
  };
  const Case cases[] = {
      {u"ABCV1234", u"EURUSD", u"GBPUSD", 60, "TICKER:GBPUSD:60:ABCV1234\r\n"},
      {u"ABCV1234", u"EURUSD", u"GBPUSD", 60, "TICKER:GBPUSD:60:ABCV1234\r\n"},
      {u"ABCD1234", u"EURUSD", u"AUTO", 5, "TICKER:EURUSD:5:ABCD1234\r\n"},
      {u"ABCD1234", u"EURUSD", u"auto", 5, "TICKER:EURUSD:5:ABCD1234\r\n"},
      {u"ABCD1234", u"EURUSD", u"Auto", 5, "TICKER:EURUSD:5:ABCD1234\r\n"},
      {u"ABCD1234", u"EURUSD", u"AuTo", 5, "TICKER:AuTo:5:ABCD1234\r\n"},
      {u"ABCD1234", u"EURUSD", u"aUTO", 5, "TICKER:aUTO:5:ABCD1234\r\n"},
      {u"ABCD1234", u"EURUSD", u" AUTO", 5, "TICKER: AUTO:5:ABCD1234\r\n"},
      {u"ABCD1234", u"EURUSD", u"AUTO ", 5, "TICKER:AUTO :5:ABCD1234\r\n"},
      {u"ABCD1234", u"EURUSD", u"", 5, "TICKER::5:ABCD1234\r\n"},
      // Cut to 9, 12 and 12 code units before conversion.
      {u"ABCD123456", u"EURUSD", u"GBPUSD", 1, "TICKER:GBPUSD:1:ABCD12345\r\n"},
      {u"ABCD1234", u"SYMBOL15CHARSX", u"AUTO", 1, "TICKER:SYMBOL15CHAR:1:ABCD1234\r\n"},
      {u"ABCD1234", u"EURUSD", u"INSTRUMENT15CHS", 1, "TICKER:INSTRUMENT15:1:ABCD1234\r\n"},
      // A code unit above U+00FF empties its text; bytes up to 0xFF pass as they are.
      {u"ABCD1234", u"EURUSD", u"GBP\u0100USD", 1, "TICKER::1:ABCD1234\r\n"},
      {u"AB\u20ACD1234", u"EURUSD", u"GBPUSD", 1, "TICKER:GBPUSD:1:\r\n"},
      {u"ABCD1234", u"EUR\u00E9", u"Auto", -1, "TICKER:EUR\xE9:-1:ABCD1234\r\n"},
      // Only B, C, P and W, as capitals, in fourth place are refused.
      {u"ABCB1234", u"EURUSD", u"GBPUSD", 1, ""},
      {u"ABCC1234", u"EURUSD", u"GBPUSD", 1, ""},
      {u"ABCP1234", u"EURUSD", u"GBPUSD", 1, ""},
      {u"ABCW1234", u"EURUSD", u"GBPUSD", 1, ""},
      {u"ABCb1234", u"EURUSD", u"GBPUSD", 1, "TICKER:GBPUSD:1:ABCb1234\r\n"},
      {u"ABCZ1234", u"EURUSD", u"GBPUSD", 1, "TICKER:GBPUSD:1:ABCZ1234\r\n"},
      {u"AB", u"EURUSD", u"GBPUSD", 1, "TICKER:GBPUSD:1:AB\r\n"},
  };
  std::string expected;
  for (const Case& item : cases) {
    Query_Fields fields;
    fields.key = item.key;
    fields.symbol = item.symbol;
    fields.instrument = item.instrument;
    fields.timeframe = item.timeframe;
    EXPECT_EQ(Submit(module, fields), 1) << item.line;
    expected += item.line;
  }
  // One connection carries the lines in order, so a line sent for a refused
  // key would show before the accepted lines that follow it.
  ASSERT_TRUE(server->Wait_For_Received(expected.size()));
  EXPECT_EQ(server->Received(), expected);
  EXPECT_EQ(server->Connections(), 1u);
}

// Keys of up to twenty characters and texts of up to twice their limits, made
// of any code units, each go out in their documented form; timeframes at the
// integer limits go out in decimal.
TEST_F(StreamingBuild, HostileTextsGoOutInTheirDocumentedForm) {
  std::mt19937 random(5);
  // Mostly code units the conversion keeps, some above U+00FF (surrogates
  // included) and an occasional U+0000.
  auto random_text = [&](std::size_t length) {
    std::u16string text;
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned pick = random() % 16;
      text.push_back(pick == 0   ? static_cast<char16_t>(0xD800 + random() % 0x800)
                     : pick == 1 ? static_cast<char16_t>(0x100 + random() % 0xFF00)
                     : pick == 2 ? u'\0'
                                 : static_cast<char16_t>(0x21 + random() % 0x5E));
    }
    return text;
  };
  auto narrow = [](const std::u16string& text, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < limit && text[i] != u'\0'; ++i) {
      if (text[i] > 0xFF) return std::string();
      out.push_back(static_cast<char>(text[i]));
    }
    return out;
  };
  std::string expected;
  for (int round = 0; round < 200; ++round) {
    Query_Fields fields;
    fields.key = random_text(random() % 21);
    fields.symbol = random_text(random() % 25);
    fields.instrument = round % 5 == 0 ? u"AUTO" : random_text(random() % 25);
    fields.timeframe = round % 3 == 0 ? INT_MIN : round % 3 == 1 ? INT_MAX : -1;
    fields.days = INT_MIN;
    fields.account = INT_MAX;
    EXPECT_EQ(Submit(module, fields), 1);
    const std::string key = narrow(fields.key, 9);
    const std::string instrument = narrow(fields.instrument, 12);
    if (key.size() > 3 && std::string("BCPW").find(key[3]) != std::string::npos) continue;
    expected += Subscription(instrument == "AUTO" ? narrow(fields.symbol, 12) : instrument,
                             fields.timeframe, key);
  }
  ASSERT_TRUE(server->Wait_For_Received(expected.size()));
  EXPECT_EQ(server->Received(), expected);
}

TEST_F(StreamingBuild, NullTextsAndRefusedKindsSendNothingAndMakeNoConnection) {
  // Each text argument in turn is null, in the order of the parameters.
  for (int null_text = 0; null_text < 11; ++null_text) {
    std::vector<const char16_t*> texts(11, u"ABCD1234");
    texts[null_text] = nullptr;
    int reserved = 0;
    EXPECT_EQ(module.submit(&reserved, texts[0], texts[1], 60, texts[2], texts[3], texts[4],
                            texts[5], texts[6], texts[7], 5, texts[8], texts[9], texts[10], 1),
              -1)
        << "null text " << null_text;
  }
  for (const char16_t* key : {u"ABCB1234", u"ABCC1234", u"ABCP1234", u"ABCW1234"}) {
    Query_Fields fields;
    fields.key = key;
    EXPECT_EQ(Submit(module, fields), 1);
  }
  // Connections are accepted in order: one made by the calls above would be
  // accepted before this probe's.
  asio::io_context io;
  asio::ip::tcp::socket probe(io);
  probe.connect({asio::ip::make_address("127.0.0.1"), Port});
  ASSERT_TRUE(server->Wait_For_Connections(1));
  EXPECT_EQ(server->Peer_Ports().front(), probe.local_endpoint().port());
  probe.close();

  Subscribe("ABCD1234");
  EXPECT_EQ(server->Received(), Subscription("EURUSD", 60, "ABCD1234"));
}

TEST_F(StreamingBuild, SubscribingBeforeInitConnectsAndTheReaderUsesThatConnection) {
  Subscribe("EARLY001");
  ASSERT_EQ(server->Connections(), 1u);
  Init();
  server->Send("EARLY001 data\n");
  EXPECT_EQ(Wait_For_Line("EARLY001"), "EARLY001 data");
  EXPECT_EQ(server->Connections(), 1u);
}

// ---- Start-up -------------------------------------------------------------

TEST_F(StreamingBuild, OnlineInitStartsOneReaderWhenScriptsCallAtOnce) {
  constexpr int Callers = 8;
  std::vector<int> results(Callers, 0);
  std::vector<int> written(Callers, 77);
  std::vector<std::thread> callers;
  for (int i = 0; i < Callers; ++i) {
    callers.emplace_back([&, i] { results[i] = module.start(&written[i]); });
  }
  for (std::thread& caller : callers) caller.join();
  int starts = 0;
  for (int i = 0; i < Callers; ++i) {
    if (results[i] == 1) {
      ++starts;
      EXPECT_EQ(written[i], 1);
    } else {
      EXPECT_EQ(results[i], 2);
      EXPECT_EQ(written[i], 77);
    }
  }
  EXPECT_EQ(starts, 1);
  int later = 77;
  EXPECT_EQ(module.start(&later), 2);
  EXPECT_EQ(later, 77);
}

// ---- Reader ---------------------------------------------------------------

TEST_F(StreamingBuild, LinesAreFiledUnderTheirFirstEightCharactersAndPickedUpOnce) {
  Init_Connected();
  server->Send(
      "LINE0001 twelve\r\n"
      "PLAIN001 no return\n"
      "\n\n"
      "SAMEKEY1 first\nSAMEKEY1 second\n"
      "SHORT\n"
      "TWOCR001 x\r\r\n"
      "MIDCR001 a\rb\n"
      "ACCENT01 \xE9\n"
      "LONGKEY123 whole line\n"
      "LASTLINE of the receive\n");
  // The lines are filed in order, so once the last is in, all are.
  ASSERT_EQ(Wait_For_Line("LASTLINE"), "LASTLINE of the receive");
  const struct {
    std::string key, line;
  } cases[] = {
      {"LINE0001", "LINE0001 twelve"},
      {"PLAIN001", "PLAIN001 no return"},
      {"SAMEKEY1", "SAMEKEY1 second"},
      {"SHORT", "SHORT"},
      {"TWOCR001", "TWOCR001 x\r"},
      {"MIDCR001", "MIDCR001 a\rb"},
      {"ACCENT01", "ACCENT01 \xE9"},
      {"LONGKEY123", "LONGKEY123 whole line"},  // keys count to eight characters
  };
  for (const auto& item : cases) {
    EXPECT_EQ(Pick(item.key), item.line);
    EXPECT_EQ(Pick(item.key), "") << "picked up twice: " << item.key;
  }
}

TEST_F(StreamingBuild, LineSplitAcrossReceivesIsFiledWhole) {
  Init_Connected();
  server->Send("MARKER01 first receive\nSPLIT001 first half,");
  ASSERT_EQ(Wait_For_Line("MARKER01"), "MARKER01 first receive");
  server->Send(" second half\r\nMARKER02 second receive\n");
  ASSERT_EQ(Wait_For_Line("MARKER02"), "MARKER02 second receive");
  EXPECT_EQ(Pick("SPLIT001"), "SPLIT001 first half, second half");
  EXPECT_EQ(Pick(" second "), "");
}

TEST_F(StreamingBuild, NulDropsOnlyItsOwnLine) {
  Init_Connected();
  const char chunk[] = "NUL00001 before\nNUL00002 cut\0here\nNUL00003 after\nNUL00004 held\0";
  server->Send(std::string(chunk, sizeof chunk - 1));
  ASSERT_EQ(Wait_For_Line("NUL00003"), "NUL00003 after");
  EXPECT_EQ(Pick("NUL00001"), "NUL00001 before");
  EXPECT_EQ(Pick("NUL00002"), "");
  // The held line's rest, up to its line feed, goes with it.
  std::this_thread::sleep_for(Reader_Settle);
  server->Send("NUL00002 rest of the held line\nNUL00005 next receive\n");
  ASSERT_EQ(Wait_For_Line("NUL00005"), "NUL00005 next receive");
  EXPECT_EQ(Pick("NUL00004"), "");
  EXPECT_EQ(Pick("NUL00002"), "");
}

TEST_F(StreamingBuild, OverLongLineIsFiledCutAndItsRestNeverReachesAnotherKey) {
  Init_Connected();
  const struct {
    const char* name;
    std::string line;  // sent with a line feed after it
  } cases[] = {
      // The text at byte 9999 looks like another subscription's line.
      {"over-long line", "LONGLINE" + std::string(9991, 'x') + "OTHERKEY rest of the line"},
      {"flood without line feeds", "FLOODKEY" + std::string(300000, 'f') + "OTHERKEY"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    server->Send(item.line + "\nNEXTLINE served again\n");
    ASSERT_EQ(Wait_For_Line("NEXTLINE"), "NEXTLINE served again");
    EXPECT_EQ(Pick(item.line.substr(0, 8)), item.line.substr(0, 9999));
    EXPECT_EQ(Pick("OTHERKEY"), "");
    EXPECT_EQ(Pick("ffffffff"), "");
  }
}

TEST_F(StreamingBuild, NullIntegerPointersAreHarmless) {
  EXPECT_EQ(module.start(nullptr), 1);
  ASSERT_TRUE(server->Wait_For_Connections(1));
  int later = 77;
  EXPECT_EQ(module.start(&later), 2);
  server->Send("NULLPTR1 kept\n");
  // Without a length pointer the pickup answers empty and takes nothing.
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    EXPECT_EQ(Narrow(module.pickup(nullptr, u"NULLPTR1")), "");
    const std::string line = Pick("NULLPTR1");
    if (!line.empty()) {
      EXPECT_EQ(line, "NULLPTR1 kept");
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "the line was never filed, or a null length pointer took it";
}

// A server that stops reading fills the connection; every subscription still
// returns within 10 seconds, however many scripts call at once, and a line
// cut short ends its connection rather than run into the next line.
TEST_F(StreamingBuild, SubscriptionsReturnInTimeWhenTheServerStopsReading) {
  constexpr auto Export_Limit = 10s;
  constexpr int Callers = 4;
  server.reset();
  server = std::make_unique<Fake_Stream_Server>(Port, /*reading=*/false);
  Init_Connected();
  std::atomic<bool> stalled{false};
  std::vector<Clock::duration> longest(Callers, Clock::duration::zero());
  std::vector<std::thread> callers;
  for (int i = 0; i < Callers; ++i) {
    callers.emplace_back([&, i] {
      Query_Fields fields;
      fields.key = u"FILL000" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      const auto give_up = Clock::now() + 60s;
      while (!stalled && Clock::now() < give_up) {
        const auto before = Clock::now();
        EXPECT_EQ(Submit(module, fields), 1);
        const Clock::duration took = Clock::now() - before;
        if (took > longest[i]) longest[i] = took;
        if (took > Export_Limit / 2) stalled = true;
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  ASSERT_TRUE(stalled) << "the connection never filled";
  // The bound is strict: the work after a missed deadline is inside it too.
  for (const Clock::duration took : longest) EXPECT_LT(took, Export_Limit);
  // A stalled connection that got part of a line has been ended and the
  // reader makes a new one; either way the build subscribes again.
  server->Start_Reading();
  std::this_thread::sleep_for(500ms);
  Subscribe("AFTER001");
  for (std::size_t connection = 0; connection < server->Connections(); ++connection) {
    const std::string received = server->Received_On(connection);
    std::size_t at = 0;
    while (at < received.size()) {
      const std::size_t end = received.find("\r\n", at);
      // A torn start may have reached the server, but never a line that runs into another.
      if (end == std::string::npos) break;
      const std::string line = received.substr(at, end - at);
      EXPECT_EQ(line.rfind("TICKER:EURUSD:60:", 0), 0u) << line;
      EXPECT_EQ(line.find("TICKER", 1), std::string::npos) << line;
      at = end + 2;
    }
  }
}

// Whatever ends the connection, the reader makes a new one and gives it every
// subscription made before, once each, without any new Online_Subscribe.
TEST_F(StreamingBuild, NewConnectionIsSubscribedAgainAfterAResetACloseOrARestart) {
  enum class End { Reset, Close, Restart };
  const struct {
    const char* name;
    End end;
    std::string held_line;  // a piece without line feed: filed at the end of the stream only
  } cases[] = {
      {"reset", End::Reset, ""},
      {"close", End::Close, "HELD0001 partial"},
      // Stopping the server ends the stream in an orderly way.
      {"restart", End::Restart, "HELD0001 partial"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    server.reset();
    server = std::make_unique<Fake_Stream_Server>(Port);
    Init_Connected();
    Subscribe("RECON001");
    Subscribe("RECON002");
    Subscribe("RECON001");  // a repeat goes out again, and is kept once
    server->Send("MARKER01 m\nHELD0001 partial");
    ASSERT_EQ(Wait_For_Line("MARKER01"), "MARKER01 m");
    // The end comes once the reader waits in its next receive, after its pause:
    // under Wine, a reset that finds no receive waiting reads as an orderly end.
    std::this_thread::sleep_for(Reader_Settle);
    auto ended = Clock::now();
    std::size_t connection = 1;
    if (item.end == End::Reset) server->Reset();
    if (item.end == End::Close) server->Close();
    if (item.end == End::Restart) {
      server.reset();
      std::this_thread::sleep_for(1s);
      server = std::make_unique<Fake_Stream_Server>(Port);
      ended = Clock::now();  // from when the server is back
      connection = 0;
    }
    const std::string again =
        Subscription("EURUSD", 60, "RECON002") + Subscription("EURUSD", 60, "RECON001");
    ASSERT_TRUE(server->Wait_For_Received_On(connection, again.size()));
    std::cout << item.name << ": subscribed again after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ended).count()
              << " ms\n";
    // A line feed first: it would complete a held piece that was kept.
    server->Send("\nAFTER001 new connection\n");
    ASSERT_EQ(Wait_For_Line("AFTER001"), "AFTER001 new connection");
    EXPECT_EQ(Pick("HELD0001"), item.held_line);
    EXPECT_EQ(server->Received_On(connection), again);
    Unload_Script_Module(module);
    ASSERT_TRUE(Load_Script_Module(Module_Path, Build_Kind::Streaming, module));
  }
  // Unload forgets the subscriptions: a new load's connection gets none.
  server.reset();
  server = std::make_unique<Fake_Stream_Server>(Port);
  Init_Connected();
  server->Send("AFTER002 m\n");
  ASSERT_EQ(Wait_For_Line("AFTER002"), "AFTER002 m");
  EXPECT_EQ(server->Received(), "");
}

// A listener that takes no connection: once its queue is full the system
// drops further attempts, and a client's connect waits without an answer.
struct Black_Hole {
  explicit Black_Hole(std::uint16_t port) : acceptor(io) {
    const asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);
    acceptor.open(at.protocol());
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen(0);
    // Fill the queue: connects complete until it is full, then one waits.
    fillers.reserve(8);
    for (int i = 0; i < 8; ++i) {
      fillers.emplace_back(io);
      bool connected = false;
      fillers.back().async_connect(at, [&](const asio::error_code& error) { connected = !error; });
      io.restart();
      io.run_for(300ms);
      if (!connected) break;
    }
  }
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor;
  std::vector<asio::ip::tcp::socket> fillers;
};

// A server that refuses, or one that drops connection attempts: before
// Online_Init only the first call makes a connect attempt, bounded, and every
// later one returns at once, as does every call after Online_Init, the very
// first included, which the reader's connect never holds up. Once the server
// is up it receives each line once, in the order of the calls (a repeat moves
// to the newest end).
TEST_F(StreamingBuild, SubscriptionsMadeWhileTheServerIsDownArriveOnceItIsUp) {
  // Far beyond an immediate return, far below the connect's own bound.
  constexpr auto Return_Limit = 2s;
  constexpr auto Export_Limit = 10s;
  enum class Down { Refusing, Black_Hole };
  for (const Down down : {Down::Refusing, Down::Black_Hole}) {
    SCOPED_TRACE(down == Down::Refusing ? "refusing" : "black hole");
    server.reset();
    std::unique_ptr<Black_Hole> hole;
    if (down == Down::Black_Hole) hole = std::make_unique<Black_Hole>(Port);
    const std::vector<std::string> keys = {"DOWN0001", "DOWN0002", "DOWN0003", "DOWN0001"};
    auto subscribe = [&](const std::string& key) {
      Query_Fields fields;
      fields.key = Wide(key);
      const auto before = Clock::now();
      EXPECT_EQ(Submit(module, fields), 1);
      return Clock::now() - before;
    };
    // The first attempt, which a refusing server ends at once and a black
    // hole holds to its bound.
    const Clock::duration first = subscribe(keys[0]);
    EXPECT_LT(first, down == Down::Refusing ? Return_Limit : Export_Limit);
    EXPECT_LT(subscribe(keys[1]), Return_Limit) << "a second attempt before the reader";
    Init();
    // No pause: the reader may not have begun its own connect yet.
    Clock::duration longest = Clock::duration::zero();
    for (std::size_t i = 2; i < keys.size(); ++i) longest = std::max(longest, subscribe(keys[i]));
    EXPECT_LT(longest, Return_Limit);
    std::cout << "longest subscription while the server is down and the reader exists: "
              << std::chrono::duration_cast<std::chrono::microseconds>(longest).count() << " us\n";
    std::this_thread::sleep_for(Reader_Settle);
    hole.reset();
    server = std::make_unique<Fake_Stream_Server>(Port);
    const std::string expected = Subscription("EURUSD", 60, "DOWN0002") +
                                 Subscription("EURUSD", 60, "DOWN0003") +
                                 Subscription("EURUSD", 60, "DOWN0001");
    ASSERT_TRUE(server->Wait_For_Received(expected.size(), 15s));
    std::this_thread::sleep_for(Reader_Settle);
    EXPECT_EQ(server->Received(), expected);
    // Connected, a call sends its line at once, after the kept ones.
    Subscribe("DOWN0004");
    EXPECT_EQ(server->Received(), expected + Subscription("EURUSD", 60, "DOWN0004"));
    Unload_Script_Module(module);
    ASSERT_TRUE(Load_Script_Module(Module_Path, Build_Kind::Streaming, module));
  }
}

// A call made the moment Online_Init returns, before the reader's first
// connect has begun, keeps its line for the reader rather than connect itself:
// against a server that drops connection attempts, such a connect would hold
// the call, and every other, for the connect's whole bound.
TEST_F(StreamingBuild, ACallRightAfterInitLeavesTheConnectToTheReader) {
  constexpr auto Return_Limit = 2s;
  constexpr int Rounds = 3;
  server.reset();
  Black_Hole hole(Port);
  for (int round = 0; round < Rounds; ++round) {
    Init();
    Query_Fields fields;
    fields.key = u"EARLY001";
    const auto before = Clock::now();
    EXPECT_EQ(Submit(module, fields), 1);
    EXPECT_LT(Clock::now() - before, Return_Limit) << "round " << round;
    Unload_Script_Module(module);
    ASSERT_TRUE(Load_Script_Module(Module_Path, Build_Kind::Streaming, module));
  }
}

// A line end in any field the line carries would make two lines: such a call
// answers 1, sends nothing, and leaves nothing to send again after a reconnect.
TEST_F(StreamingBuild, AFieldWithALineEndSendsAndKeepsNothing) {
  Init_Connected();
  const struct {
    std::u16string key, symbol, instrument;
  } cases[] = {
      {u"KEY00001", u"EURUSD", u"A\nTICKER:B"},
      {u"KEY00002", u"EURUSD", u"A\rB"},
      {u"KEY\r\n0003", u"EURUSD", u"AUTO"},
      {u"KEY00004", u"EUR\nUSD", u"AUTO"},
  };
  for (const auto& item : cases) {
    Query_Fields fields;
    fields.key = item.key;
    fields.symbol = item.symbol;
    fields.instrument = item.instrument;
    EXPECT_EQ(Submit(module, fields), 1);
  }
  Subscribe("GOOD0001");
  EXPECT_EQ(server->Received(), Subscription("EURUSD", 60, "GOOD0001"));
  // A line end in a field the line does not carry is harmless.
  Query_Fields unused;
  unused.key = u"GOOD0002";
  unused.symbol = u"EUR\nUSD";
  unused.instrument = u"GBPUSD";
  EXPECT_EQ(Submit(module, unused), 1);
  const std::string sent =
      Subscription("EURUSD", 60, "GOOD0001") + Subscription("GBPUSD", 60, "GOOD0002");
  ASSERT_TRUE(server->Wait_For_Received(sent.size()));
  std::this_thread::sleep_for(Reader_Settle);
  server->Reset();
  ASSERT_TRUE(server->Wait_For_Received_On(1, sent.size()));
  std::this_thread::sleep_for(Reader_Settle);
  EXPECT_EQ(server->Received_On(1), sent);
}

// ---- Unload ---------------------------------------------------------------

TEST_F(StreamingBuild, UnloadIsPromptWhileTheReaderWaitsAndTheModuleLoadsAfresh) {
  const struct {
    const char* name;
    bool server_up;
  } cases[] = {{"silent server", true}, {"no server", false}};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    if (item.server_up) {
      Init_Connected();
      Subscribe("WAITING1");
      // A line nobody picks up stays filed until unload releases it.
      server->Send("WAITING1 never picked up\nMARKER01 m\n");
      ASSERT_EQ(Wait_For_Line("MARKER01"), "MARKER01 m");
    } else {
      server.reset();
      Init();
    }
    const auto start = Clock::now();
    Unload_Script_Module(module);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_FALSE(Module_Is_Loaded(Module_Path));
    ASSERT_TRUE(Load_Script_Module(Module_Path, Build_Kind::Streaming, module));
  }
  // Loaded afresh: a new reader, a new connection, lines filed again.
  server.reset();
  server = std::make_unique<Fake_Stream_Server>(Port);
  Init_Connected();
  server->Send("AGAIN001 works\n");
  EXPECT_EQ(Wait_For_Line("AGAIN001"), "AGAIN001 works");
}

}  // namespace
