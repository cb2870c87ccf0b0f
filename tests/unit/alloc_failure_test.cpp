// Fails each allocation of an operation in turn, as a host under memory
// pressure would, and checks that nothing crashes, leaks (the sanitizer build
// reports leaks) or goes missing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "common/pickup.h"
#include "platform.h"
#include "platform/memory.h"
#include "request/query.h"
#include "request/request_state.h"

namespace {

int allocations_left = -1;  // -1: never fail
int allocations_seen = 0;

bool Fail_After_Count(std::size_t) {
  ++allocations_seen;
  if (allocations_left < 0) return false;
  return allocations_left-- == 0;
}

// Runs operation once per allocation it makes, failing that allocation, and
// once more with none failing. Returns the number of allocations it made.
int Fail_Each_Allocation(const std::function<void(bool failed)>& operation,
                         const std::function<void()>& reset) {
  Set_Alloc_Filter(Fail_After_Count);
  allocations_left = -1;
  reset();
  allocations_seen = 0;
  operation(false);
  const int total = allocations_seen;
  for (int failing = 0; failing < total; ++failing) {
    SCOPED_TRACE("failing allocation " + std::to_string(failing));
    reset();
    allocations_left = failing;
    operation(true);
    allocations_left = -1;
  }
  Set_Alloc_Filter(nullptr);
  return total;
}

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
        [&] {
          Clear_Table(table);
          Fill(table, c.filled);
        });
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
        Clear_Table(table);
        // Each round starts from a thread without answer storage.
        Release_Answers();
        Fill(table, 0);
        Keyed_Record* record = Make_Record("ABCD", "result", 600);
        ASSERT_TRUE(Put_Record(table, record));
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
          Lock_Hold hold(Queue_Lock);
          Clear_Table(Request_Queue);
          if (older) {
            ASSERT_TRUE(Put_Record(Request_Queue, Make_Record("ABCV", "older", 0)));
          }
        });
    EXPECT_GE(made, 1);
  }
  Lock_Hold hold(Queue_Lock);
  Clear_Table(Request_Queue);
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
      [] {});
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
      [] {});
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
