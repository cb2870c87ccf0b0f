// Fails each allocation of an operation in turn, as a host under memory
// pressure would, and checks that nothing crashes, leaks (counted through the
// allocation hook) or goes missing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "common/pickup.h"
#include "common/server_interface.h"
#include "orvanta.h"
#include "platform.h"
#include "platform/allocation.h"
#include "request/fetch_worker.h"
#include "request/http_get.h"
#include "request/request_state.h"
#include "request/results.h"
#include "tests/library/failing_allocations.h"
#include "tests/support/fake_http_server.h"

namespace {

// Files keys "0" to "count-1".
void Fill(Record_Table& table, int count) {
  for (int i = 0; i < count; ++i) {
    Keyed_Record* record = Make_Record(std::to_string(i).c_str(), "old", 600);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(Put_Record(table, record));
  }
}

int Count(const Record_Table& table) { return table.head == nullptr ? 0 : HASH_COUNT(table.head); }

// The number of keys "0", "1", ... after which filing the next one makes
// uthash double its buckets.
int Keys_Before_Growth() {
  Record_Table table;
  int filed = 0;
  for (;; ++filed) {
    const unsigned buckets = table.head == nullptr ? 0 : table.head->hh.tbl->num_buckets;
    Keyed_Record* record = Make_Record(std::to_string(filed).c_str(), "old", 600);
    Put_Record(table, record);
    if (buckets != 0 && table.head->hh.tbl->num_buckets != buckets) break;
  }
  Clear_Table(table);
  return filed;
}

TEST(AllocationFailure, FilingLeavesTheTableAsItWas) {
  // Into an empty table (its header and buckets are made), into a table whose
  // buckets must grow (uthash doubles a chain of ten), and over an older record
  // of the same key that is the table's only one.
  const int growth = Keys_Before_Growth();
  const std::string next_key = std::to_string(growth);
  struct Case {
    int filled;
    const char* key;
  } cases[] = {{0, "NEW"}, {growth, next_key.c_str()}, {1, "0"}};
  for (const Case& c : cases) {
    Record_Table table;
    const int made = Fail_Each_Allocation(
        [&](bool failed) {
          const int before = Count(table);
          Keyed_Record* record = Make_Record(c.key, "new", 600);
          const bool filed = record != nullptr && Put_Record(table, record);
          if (record != nullptr && !filed) Release_Record(record);
          EXPECT_TRUE(filed || failed);
          if (filed) {
            EXPECT_STREQ(Find_Record(table, c.key)->payload, "new");
          } else {
            EXPECT_EQ(Count(table), before);
            if (c.filled == 1) {
              EXPECT_STREQ(Find_Record(table, c.key)->payload, "old");
            }
          }
        },
        [&] { Fill(table, c.filled); }, [&] { Clear_Table(table); });
    // The record; then the new table's header and buckets, or the grown buckets.
    EXPECT_GE(made, c.filled == 1 ? 1 : 2);
    Clear_Table(table);
  }
}

TEST(AllocationFailure, PickupAnswersEmptyAndKeepsTheResult) {
  Record_Table table;
  Lock lock;
  const int made = Fail_Each_Allocation(
      [&](bool failed) {
        int length = -1;
        const std::u16string answer = Pick_Up(table, lock, &length, u"ABCD");
        if (answer.empty()) {
          EXPECT_TRUE(failed);
          EXPECT_EQ(length, 0);
          ASSERT_NE(Find_Record(table, "ABCD"), nullptr);
        } else {
          EXPECT_EQ(answer, u"result");
          EXPECT_EQ(length, 6);
          EXPECT_EQ(Find_Record(table, "ABCD"), nullptr);
        }
      },
      [&] {
        Keyed_Record* record = Make_Record("ABCD", "result", 600);
        ASSERT_TRUE(Put_Record(table, record));
      },
      // Each run starts from a thread without answer storage.
      [&] {
        Clear_Table(table);
        Release_Answers();
      });
  EXPECT_GE(made, 2);
  Clear_Table(table);
  Release_Answers();
}

TEST(AllocationFailure, SubmissionFilesWholeOrAnswersMinusOne) {
  const char16_t* t = u"text";
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "over an older request" : "into an empty queue");
    const int made = Fail_Each_Allocation(
        [&](bool failed) {
          const int result =
              Send_Query(nullptr, u"ABCV", u"NEW", 1, t, t, t, t, t, t, 1, t, t, t, 1);
          EXPECT_TRUE(result == 1 || failed);
          Lock_Hold hold(Queue_Lock);
          Keyed_Record* pending = Find_Record(Request_Queue, "ABCV");
          if (result == 1) {
            ASSERT_NE(pending, nullptr);
            EXPECT_NE(std::string(pending->payload).find("symbol=NEW&"), std::string::npos);
          } else {
            EXPECT_EQ(result, -1);
            if (older) {
              ASSERT_NE(pending, nullptr);
              EXPECT_STREQ(pending->payload, "older");
            } else {
              EXPECT_EQ(pending, nullptr);
            }
          }
        },
        [&] {
          if (older) {
            Lock_Hold hold(Queue_Lock);
            ASSERT_TRUE(Put_Record(Request_Queue, Make_Record("ABCV", "older", 0)));
          }
        },
        [] {
          Lock_Hold hold(Queue_Lock);
          Clear_Table(Request_Queue);
        });
    EXPECT_GE(made, 1);
  }
  Lock_Hold hold(Queue_Lock);
  Clear_Table(Request_Queue);
}

// The result filed under key, or null.
const char* Filed_Result(const char* key) {
  Lock_Hold hold(Result_Lock);
  const Keyed_Record* result = Find_Record(Result_Table, key);
  return result != nullptr ? result->payload : nullptr;
}

// Whether an allocation of size makes a table: its header or first buckets.
bool Makes_Table(std::size_t size) {
  return size == sizeof(UT_hash_table) || size == HASH_INITIAL_NUM_BUCKETS * sizeof(UT_hash_bucket);
}

std::u16string Widened(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// What the script reads from one pickup of key.
std::u16string Picked_Up(const char16_t* key) {
  int length = -1;
  const char16_t* answer = Receive_Information(&length, key);
  EXPECT_GE(length, 0);
  return std::u16string(answer, static_cast<std::size_t>(length));
}

void Clear_Requests_And_Results() {
  {
    Lock_Hold hold(Queue_Lock);
    Clear_Table(Request_Queue);
  }
  Lock_Hold hold(Result_Lock);
  Clear_Table(Result_Table);
}

int Submit(const char16_t* key) {
  const char16_t* t = u"text";
  return Send_Query(nullptr, key, u"NEW", 1, t, t, t, t, t, t, 1, t, t, t, 1);
}

TEST(AllocationFailure, QueryEndsWithItsAnswerOrTheNoDataText) {
  // A query's life, step by step as the worker takes it: submission, the
  // exchange and its filing, the pickup. Into empty tables (their headers and
  // buckets are made on the way) with an answer of one receive; beside another
  // result with an answer that grows its storage several times; and into a
  // full queue, which answers with the no-data text at once.
  struct Case {
    const char* name;
    bool other_result;
    bool queue_full;
    std::size_t body_size;
  } cases[] = {{"empty tables", false, false, 8},
               {"beside another result", true, false, 50000},
               {"full queue", false, true, 8}};
  ASSERT_TRUE(Resolve_Server());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake_Http_Server server(TEST_HTTP_PORT);
    const std::string body(c.body_size, 'x');
    // A header shorter than a record's fields: the answer's block must grow
    // to become the result.
    Http_Script answer;
    answer.chunks.push_back("HTTP/1.0 200 OK\r\n\r\n");
    answer.filler_bytes = body.size();
    answer.pause = std::chrono::milliseconds(0);
    if (c.queue_full) {
      Lock_Hold hold(Queue_Lock);
      for (std::size_t i = 0; i < Queue_Record_Limit; ++i) {
        ASSERT_TRUE(Put_Record(Request_Queue, Make_Record(std::to_string(i).c_str(), "", 0)));
      }
    }
    const int made = Fail_Each_Allocation(
        [&](bool) {
          if (Submit(u"ABCV") != 1) {
            EXPECT_TRUE(Allocation_Failed());
            EXPECT_EQ(Filed_Result("ABCV"), nullptr);
            Lock_Hold hold(Queue_Lock);
            EXPECT_EQ(Find_Record(Request_Queue, "ABCV"), nullptr);
            return;
          }
          Keyed_Record* request = nullptr;
          {
            Lock_Hold hold(Queue_Lock);
            request = Take_Record(Request_Queue, "ABCV");
          }
          const bool failed_before = Allocation_Failed();
          if (c.queue_full) {
            EXPECT_EQ(request, nullptr);
            ASSERT_STREQ(Filed_Result("ABCV"), No_Data_Text);
          } else {
            ASSERT_NE(request, nullptr);
            server.Add_Script(answer);
            Fetch(request);
            Release_Record(request);
            if (c.other_result) {
              EXPECT_STREQ(Filed_Result("OTHER"), "other");
            }
            const char* filed = Filed_Result("ABCV");
            if (!Allocation_Failed() || failed_before) {
              ASSERT_NE(filed, nullptr);
              EXPECT_EQ(std::string(filed), body);
            } else if (filed != nullptr) {
              // Memory that fails in the exchange, or for the answer's
              // record, ends the query with the no-data text.
              EXPECT_TRUE(filed == body || filed == std::string(No_Data_Text)) << filed;
            } else {
              // Only a results table that cannot be made loses the result.
              EXPECT_TRUE(Makes_Table(Failed_Allocation_Size()))
                  << Failed_Allocation_Size() << " bytes";
              return;
            }
          }
          const std::string filed = Filed_Result("ABCV");
          const bool failed_before_pickup = Allocation_Failed();
          std::u16string picked = Picked_Up(u"ABCV");
          // A pickup that cannot build its answer leaves the result for the next.
          if (picked.empty()) {
            EXPECT_TRUE(Allocation_Failed() && !failed_before_pickup);
            EXPECT_STREQ(Filed_Result("ABCV"), filed.c_str());
            picked = Picked_Up(u"ABCV");
          }
          EXPECT_EQ(picked, Widened(filed));
          EXPECT_EQ(Filed_Result("ABCV"), nullptr);
        },
        [&] {
          if (c.other_result) {
            Lock_Hold hold(Result_Lock);
            ASSERT_TRUE(Put_Record(Result_Table, Make_Record("OTHER", "other", 600)));
          }
        },
        [&] {
          {
            Lock_Hold hold(Queue_Lock);
            Release_Record(Take_Record(Request_Queue, "ABCV"));
          }
          Lock_Hold hold(Result_Lock);
          Clear_Table(Result_Table);
          Release_Answers();
        });
    // The request and its queue; the answer's storage; the result's table;
    // the answer storage of the pickup.
    EXPECT_GE(made, 4);
    Clear_Requests_And_Results();
  }
}

// How long the worker may take to start, look the server's name up and
// connect.
constexpr auto Worker_Wait = std::chrono::seconds(10);

// Whether the server has been asked, or a result filed, by the deadline.
bool Worker_Under_Way(const Fake_Http_Server& server) {
  const auto deadline = std::chrono::steady_clock::now() + Worker_Wait;
  while (server.Requests().empty()) {
    {
      Lock_Hold hold(Result_Lock);
      if (Record_Count(Result_Table) > 0) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Start-up with a request filed before it, a pickup, and unload while the
// worker's exchange waits for an answer that never comes.
bool Start_And_Unload() {
  Fake_Http_Server server(TEST_HTTP_PORT);
  Http_Script silent;
  silent.ending = Http_Script::Ending::Hold;
  server.Add_Script(silent);
  bool sound = Check(Submit(u"ABCV") == 1, "submission failed");
  Begin_Failing();
  sound &= Check(Picked_Up(u"ABCV").empty(), "an answer before start-up");
  int result = 0;
  sound &= Check(InitDLL(&result) == 1, "InitDLL did not return 1");
  // A start that failed for want of memory is tried again by the next call.
  if (result != 1) {
    sound &= Check(result == -1 && Allocation_Failed(), "InitDLL wrote neither 1 nor -1");
    InitDLL(&result);
    sound &= Check(result == 1, "the second InitDLL did not start the worker");
  }
  // Once the server has the request, or its no-data text is filed, the worker
  // has looked the server's name up: unload finds it in the exchange or its
  // pause, never in a lookup.
  sound &= Check(Worker_Under_Way(server), "the worker never took the request");
  Module_Unload();
  {
    Lock_Hold hold(Queue_Lock);
    sound &= Check(Record_Count(Request_Queue) == 0, "requests left after unload");
  }
  Lock_Hold hold(Result_Lock);
  sound &= Check(Record_Count(Result_Table) == 0, "results left after unload");
  return sound;
}

TEST(AllocationFailure, StartUpFailsOrRunsAndUnloadLeavesNothing) {
  Fail_Each_Start_Up_Allocation(Start_And_Unload);
}

std::atomic<bool> thread_ran{false};

void Note_Run() { thread_ran = true; }

TEST(AllocationFailure, ThreadStartFailsWholeAndLeavesNothing) {
  const int made = Fail_Each_Allocation(
      [](bool failed) {
        thread_ran = false;
        Background_Thread thread;
        if (!Start_Thread(thread, Note_Run)) {
          EXPECT_TRUE(failed);
          EXPECT_EQ(thread.handle, nullptr);
          return;
        }
        Finish_Thread(thread, 5000);
        EXPECT_TRUE(thread_ran);
        EXPECT_EQ(thread.handle, nullptr);
      },
      [] {}, [] {});
  // The thread's record.
  EXPECT_EQ(made, 1);
}

TEST(AllocationFailure, LookupGivesUpWithoutItsBlock) {
  const int made = Fail_Each_Allocation(
      [](bool failed) {
        std::uint32_t address = 0;
        const bool found = Resolve_Ipv4("localhost", &address, Deadline_In(10000));
        EXPECT_TRUE(found || failed);
        if (found) {
          unsigned char bytes[4];
          std::memcpy(bytes, &address, sizeof bytes);
          EXPECT_EQ(bytes[0], 127);
        }
      },
      [] {}, [] {});
  // The lookup's block.
  EXPECT_EQ(made, 1);
}

TEST(AllocationFailure, DottedAddressesNeedNoLookup) {
  // With every allocation refused no lookup can start: only a dotted address
  // resolves.
  Set_Alloc_Filter([](std::size_t) { return true; });
  const struct {
    const char* host;
    bool dotted;
    unsigned char bytes[4];
  } cases[] = {
      {"127.0.0.1", true, {127, 0, 0, 1}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"255.254.10.100", true, {255, 254, 10, 100}},
      {"256.0.0.1", false, {}},
      {"01.2.3.4", false, {}},
      {"1.2.3", false, {}},
      {"1.2.3.4.", false, {}},
      {"1.2.3.4.5", false, {}},
      {"1..2.3", false, {}},
      {".1.2.3", false, {}},
      {"1.2.3.4 ", false, {}},
      {"1.2.3.-4", false, {}},
      {"", false, {}},
      {"localhost", false, {}},
  };
  for (const auto& c : cases) {
    std::uint32_t address = 0;
    EXPECT_EQ(Resolve_Ipv4(c.host, &address, Deadline_In(1000)), c.dotted) << c.host;
    if (c.dotted) {
      EXPECT_EQ(std::memcmp(&address, c.bytes, 4), 0) << c.host;
    }
  }
  Set_Alloc_Filter(nullptr);
}

}  // namespace
