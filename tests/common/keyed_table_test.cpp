#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/keyed_table.h"
#include "platform/allocation.h"

namespace {

// The tables read this clock; each reading can advance it, so a test can move
// time in the middle of one purge walk.
std::int64_t clock_now = 1000;
std::int64_t clock_step = 0;
int clock_readings = 0;
std::int64_t Test_Clock() {
  ++clock_readings;
  const std::int64_t reading = clock_now;
  clock_now += clock_step;
  return reading;
}

class KeyedTable : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_now = 1000;
    clock_step = 0;
    Set_Record_Clock(Test_Clock);
  }
  void TearDown() override {
    Clear_Table(table);
    Set_Record_Clock(nullptr);
  }

  void File(const char* key, const char* payload, std::int64_t lifetime = 0) {
    Keyed_Record* record = Make_Record(key, payload, lifetime);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(Put_Record(table, record));
  }

  // Keys from the oldest record to the newest.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (Keyed_Record* record = table.head; record != nullptr;
         record = static_cast<Keyed_Record*>(record->hh.next)) {
      keys.emplace_back(record->key);
    }
    return keys;
  }

  Record_Table table;
};

TEST_F(KeyedTable, MakeRecordCutsKeyCopiesPayloadAndSetsExpiry) {
  Keyed_Record* record = Make_Record("ABCD12345678", "payload", 600);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->key, "ABCD1234");
  EXPECT_STREQ(record->payload, "payload");
  EXPECT_EQ(record->expiry, 1600);
  Release_Record(record);
  Release_Record(nullptr);
}

TEST_F(KeyedTable, RecordOfKnownLengthIsTheRecordMakeRecordMakes) {
  Keyed_Record* record = Make_Record_With_Length("ABCD12345678", "payload", 7, 600);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->key, "ABCD1234");
  EXPECT_STREQ(record->payload, "payload");
  EXPECT_EQ(record->length, 7u);
  EXPECT_EQ(record->expiry, 1600);
  Release_Record(record);
}

TEST_F(KeyedTable, LineRecordIsKeyedByTheLineAndReadsOnlyItsLength) {
  struct Case {
    std::size_t length;
    const char* key;
    const char* payload;
  };
  // The line stands in a receive: the bytes after it belong to other lines.
  const char receive[] = "ABCD12345678\nXY";
  for (const Case& c : {Case{12, "ABCD1234", "ABCD12345678"}, Case{8, "ABCD1234", "ABCD1234"},
                        Case{3, "ABC", "ABC"}, Case{0, "", ""}}) {
    Keyed_Record* record = Make_Line_Record(receive, c.length, 600);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->key, c.key);
    EXPECT_STREQ(record->payload, c.payload);
    EXPECT_EQ(record->length, c.length);
    Release_Record(record);
  }
}

TEST_F(KeyedTable, ReplacedKeyMovesToNewestEndAndKeepsNewPayload) {
  File("AAAA", "old");
  File("BBBB", "b");
  File("AAAA", "new");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"BBBB", "AAAA"}));
  EXPECT_STREQ(Find_Record(table, "AAAA")->payload, "new");
}

TEST_F(KeyedTable, ReplacedRecordCanBeHandedToTheCaller) {
  File("AAAA", "old");
  File("BBBB", "b");
  Keyed_Record* older = Find_Record(table, "AAAA");
  Keyed_Record* replaced = older;
  ASSERT_TRUE(Put_Record(table, Make_Record("CCCC", "c", 0), &replaced));
  EXPECT_EQ(replaced, nullptr);
  ASSERT_TRUE(Put_Record(table, Make_Record("AAAA", "new", 0), &replaced));
  EXPECT_EQ(replaced, older);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"BBBB", "CCCC", "AAAA"}));
  EXPECT_STREQ(Find_Record(table, "AAAA")->payload, "new");
  EXPECT_EQ(table.payload_bytes, 5u);
  // The replaced record is out of the table, and the caller's to release.
  Release_Record(replaced);
}

TEST_F(KeyedTable, RemadeLineRecordIsTheRecordMakeLineRecordMakes) {
  const char receive[] = "ABCD12345678\nWXYZ98765432\nXY";
  Keyed_Record* spare = Make_Line_Record(receive, 12, 600);
  ASSERT_NE(spare, nullptr);
  clock_now = 2000;
  Keyed_Record* record = Remake_Line_Record(spare, receive + 13, 12, 600);
  EXPECT_EQ(record, spare);
  EXPECT_STREQ(record->key, "WXYZ9876");
  EXPECT_STREQ(record->payload, "WXYZ98765432");
  EXPECT_EQ(record->length, 12u);
  EXPECT_EQ(record->expiry, 2600);
  ASSERT_TRUE(Put_Record(table, record));
  EXPECT_EQ(Find_Record(table, "WXYZ9876"), record);
  EXPECT_EQ(Find_Record(table, "ABCD1234"), nullptr);
}

TEST_F(KeyedTable, TakeOldestRunsInFilingOrderUntilEmpty) {
  File("K1", "1");
  File("K2", "2");
  File("K3", "3");
  for (const char* expected : {"K1", "K2", "K3"}) {
    Keyed_Record* taken = Take_Oldest(table);
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken->key, expected);
    Release_Record(taken);
  }
  EXPECT_EQ(Take_Oldest(table), nullptr);
  EXPECT_EQ(table.head, nullptr);
  // An emptied table is built anew by the next filing.
  File("K4", "4");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"K4"}));
}

TEST_F(KeyedTable, LookupComparesEightCharactersExactly) {
  File("ABCD", "four");
  File("ABCD1234", "eight");
  File("", "empty");
  struct Case {
    const char* key;
    const char* payload;  // null: not found
  } cases[] = {
      {"ABCD", "four"},      {"abcd", nullptr},      {"ABC", nullptr},
      {"ABCD1234", "eight"}, {"ABCD12345", "eight"}, {"ABCD1234XYZW", "eight"},
      {"ABCD123", nullptr},  {"", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Keyed_Record* found = Find_Record(table, c.key);
    if (c.payload == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found->payload, c.payload);
    }
  }
}

TEST_F(KeyedTable, NineCharacterKeyReplacesItsFirstEight) {
  File("ABCD1234", "first");
  File("ABCD12349", "second");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"ABCD1234"}));
  Keyed_Record* taken = Take_Record(table, "ABCD1234Z");
  ASSERT_NE(taken, nullptr);
  EXPECT_STREQ(taken->payload, "second");
  Release_Record(taken);
  EXPECT_EQ(Take_Record(table, "ABCD1234"), nullptr);
}

TEST_F(KeyedTable, RecordExpiresOnlyOnceTheClockPassesItsExpiry) {
  File("KEEP", "k", 0);  // expiry 1000
  Purge_Expired(table);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"KEEP"}));
  clock_now = 1001;
  Purge_Expired(table);
  EXPECT_TRUE(Keys().empty());
}

TEST_F(KeyedTable, PurgeReleasesFromTheOldestEndUpToTheFirstValidRecord) {
  File("A", "a", 10);  // 1010
  File("B", "b", 10);  // 1010
  clock_now = 1005;
  File("C", "c", 10);   // 1015
  File("A", "a2", 10);  // replaced: 1015, now the newest
  clock_now = 995;      // the wall clock was set back
  File("D", "d", 10);   // 1005, behind records that expire later
  const struct {
    std::int64_t now;
    int readings;  // one per record examined
    std::vector<std::string> left;
  } steps[] = {
      {1010, 1, {"B", "C", "A", "D"}},
      {1011, 2, {"C", "A", "D"}},
      // D is due, but waits behind the valid C: setting the clock back only
      // delays a release.
      {1012, 1, {"C", "A", "D"}},
      {1016, 3, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.now);
    clock_now = step.now;
    clock_readings = 0;
    Purge_Expired(table);
    EXPECT_EQ(clock_readings, step.readings);
    EXPECT_EQ(Keys(), step.left);
  }
}

TEST_F(KeyedTable, PurgeReadsTheClockForEachRecordItExamines) {
  for (const char* key : {"A", "B", "C", "D"}) File(key, key, 2);  // 1002
  // The first walk reads 1002: A has not expired, and the walk ends there.
  // The next reads 1003 for A, 1004 for B and so on: all four go.
  clock_now = 1002;
  clock_step = 1;
  Purge_Expired(table);
  EXPECT_EQ(Keys().size(), 4u);
  Purge_Expired(table);
  EXPECT_TRUE(Keys().empty());
}

TEST_F(KeyedTable, StepwisePurgeReleasesEverythingDueAFewRecordsAtATime) {
  for (int i = 0; i < 1000; ++i) File(std::to_string(i).c_str(), "x", 0);
  File("LATER", "x", 100);
  clock_now = 1001;
  EXPECT_TRUE(Purge_Expired_Up_To(table, 256));
  EXPECT_EQ(Record_Count(table), 1000u - 256u + 1u);
  Lock lock;
  // Many more records than one hold may release: a pickup waiting for the
  // lock waits for a few hundred records' work at most.
  constexpr std::size_t Records_Per_Hold_Limit = 256;
  for (int i = 0; i < 5000; ++i) File(("M" + std::to_string(i)).c_str(), "x", 0);
  File("LATER", "x", 100);
  clock_now = 1002;
  Take_Largest_Purge_Step();
  Purge_Expired_Stepwise(table, lock);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"LATER"}));
  const std::size_t largest_step = Take_Largest_Purge_Step();
  EXPECT_GT(largest_step, 0u);
  EXPECT_LE(largest_step, Records_Per_Hold_Limit);
  EXPECT_FALSE(Purge_Expired_Up_To(table, 256));
}

TEST_F(KeyedTable, PayloadBytesFollowEveryChange) {
  File("A", "12345");
  File("B", "123");
  File("A", "1");  // replaced
  EXPECT_EQ(table.payload_bytes, 4u);
  Release_Record(Take_Record(table, "B"));
  EXPECT_EQ(table.payload_bytes, 1u);
  Release_Record(Take_Oldest(table));
  EXPECT_EQ(table.payload_bytes, 0u);
  File("C", "12", 0);
  clock_now = 1001;
  Purge_Expired(table);
  EXPECT_EQ(table.payload_bytes, 0u);
  File("D", "1234");
  Clear_Table(table);
  EXPECT_EQ(table.payload_bytes, 0u);
}

TEST_F(KeyedTable, OldestRecordsGoFirstToKeepTheTableWithinItsBounds) {
  const struct {
    std::size_t max_records, max_bytes;
    std::vector<std::string> left;
  } cases[] = {
      {4, 100, {"A", "B", "C", "D"}},
      {2, 100, {"C", "D"}},
      {4, 7, {"C", "D"}},  // B and A hold 3 and 4 bytes
      {4, 5, {"D"}},
      {0, 100, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.max_records) + " records, " + std::to_string(c.max_bytes) +
                 " bytes");
    Clear_Table(table);
    File("A", "aaaa");
    File("B", "bbb");
    File("C", "cc");
    File("D", "dddd");
    Release_Oldest_Beyond(table, c.max_records, c.max_bytes);
    EXPECT_EQ(Keys(), c.left);
  }
}

// A large table gets its final buckets once, at a small size, and is not
// rehashed again while it grows towards its bound; a failed sizing leaves
// it whole and is tried again at the next filing.
TEST_F(KeyedTable, BucketsAreSizedOnceWhenTheTableGrowsLarge) {
  auto buckets = [&] { return table.head->hh.tbl->num_buckets; };
  for (std::size_t i = 1; i < Table_Sizing_Records; ++i) File(std::to_string(i).c_str(), "x");
  EXPECT_LT(buckets(), 1u << Table_Bucket_Count_Log2);
  // The buckets cannot be had.
  Set_Alloc_Filter([](std::size_t size) {
    return size >= (std::size_t{1} << Table_Bucket_Count_Log2) * sizeof(UT_hash_bucket);
  });
  File("FILED", "x");
  Set_Alloc_Filter(nullptr);
  EXPECT_LT(buckets(), 1u << Table_Bucket_Count_Log2);
  EXPECT_EQ(Record_Count(table), Table_Sizing_Records);
  File("NEXT", "x");
  EXPECT_EQ(buckets(), 1u << Table_Bucket_Count_Log2);
  for (int i = 0; i < 100000; ++i) File(("K" + std::to_string(i)).c_str(), "x");
  EXPECT_EQ(buckets(), 1u << Table_Bucket_Count_Log2);
  EXPECT_NE(Find_Record(table, "K99999"), nullptr);
}

// Buckets made outside the lock go to a table that is growing towards its
// sizing, which then keeps every record findable and is never sized again.
TEST_F(KeyedTable, BucketsMadeAheadAreTakenByAGrowingTable) {
  Table_Buckets* buckets = Make_Table_Buckets(table);
  ASSERT_NE(buckets, nullptr);
  EXPECT_FALSE(Give_Table_Buckets(table, buckets));  // an empty table
  for (std::size_t i = 0; i < Table_Sizing_Records / 2; ++i) {
    EXPECT_FALSE(Wants_Buckets(table));
    File(std::to_string(i).c_str(), "x");
  }
  EXPECT_TRUE(Wants_Buckets(table));
  ASSERT_TRUE(Give_Table_Buckets(table, buckets));
  EXPECT_FALSE(Wants_Buckets(table));
  EXPECT_EQ(table.head->hh.tbl->num_buckets, 1u << Table_Bucket_Count_Log2);
  for (std::size_t i = 0; i < Table_Sizing_Records / 2; ++i) {
    EXPECT_NE(Find_Record(table, std::to_string(i).c_str()), nullptr) << i;
  }
  Table_Buckets* more = Make_Table_Buckets(table);
  EXPECT_FALSE(Give_Table_Buckets(table, more));
  Release_Table_Buckets(more);
  for (std::size_t i = 0; i < 2 * Table_Sizing_Records; ++i)
    File(("M" + std::to_string(i)).c_str(), "x");
  EXPECT_EQ(table.head->hh.tbl->num_buckets, 1u << Table_Bucket_Count_Log2);
}

// Of the threads that file in a table, one at a time makes its buckets, for
// the table's own count, outside the lock; a filing that reaches the sizing
// meanwhile leaves them to it, and buckets that cannot be had are claimed
// again at a later filing.
TEST_F(KeyedTable, OneFilerAtATimeMakesTheTablesOwnBuckets) {
  table.bucket_count_log2 = Table_Bucket_Count_Log2 + 1;
  const unsigned count = 1u << table.bucket_count_log2;
  Lock lock;
  std::size_t filed = 0;
  for (; filed < Table_Sizing_Records / 2; ++filed) {
    EXPECT_FALSE(Claim_Bucket_Making(table));
    File(std::to_string(filed).c_str(), "x");
  }
  ASSERT_TRUE(Claim_Bucket_Making(table));
  EXPECT_FALSE(Claim_Bucket_Making(table));
  for (; filed <= Table_Sizing_Records; ++filed) File(std::to_string(filed).c_str(), "x");
  EXPECT_FALSE(Has_Final_Buckets(table));
  // The buckets cannot be had.
  Set_Alloc_Filter([](std::size_t size) {
    return size >= (std::size_t{1} << (Table_Bucket_Count_Log2 + 1)) * sizeof(UT_hash_bucket);
  });
  Make_Claimed_Buckets(table, lock);
  Set_Alloc_Filter(nullptr);
  EXPECT_FALSE(Has_Final_Buckets(table));
  ASSERT_TRUE(Claim_Bucket_Making(table));
  Make_Claimed_Buckets(table, lock);
  EXPECT_EQ(table.head->hh.tbl->num_buckets, count);
  EXPECT_FALSE(Claim_Bucket_Making(table));
  for (std::size_t i = 0; i < filed; ++i) {
    EXPECT_NE(Find_Record(table, std::to_string(i).c_str()), nullptr) << i;
  }
}

TEST_F(KeyedTable, ClearEmptiesAnyTable) {
  Clear_Table(table);
  EXPECT_EQ(table.head, nullptr);
  for (int i = 0; i < 200; ++i) File(std::to_string(i).c_str(), "x");
  Clear_Table(table);
  EXPECT_EQ(table.head, nullptr);
}

TEST_F(KeyedTable, AdoptedBlockBecomesTheRecordWithItsPayloadInFront) {
  // Payloads that start before the end of the record's fields (the block
  // grows) and well after it (the block shrinks).
  for (const std::size_t offset : {std::size_t{4}, sizeof(Keyed_Record) + 300}) {
    SCOPED_TRACE(offset);
    const std::string payload = "A;B\n" + std::string(1000, 'p');
    auto* block = static_cast<char*>(Mem_Alloc(offset + payload.size() + 1 + 500));
    std::memset(block, 'h', offset);
    std::memcpy(block + offset, payload.c_str(), payload.size() + 1);
    Keyed_Record* record = Adopt_Record("ADOPTED12", block, offset, payload.size(), 600);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->key, "ADOPTED1");
    EXPECT_EQ(record->payload, reinterpret_cast<char*>(record + 1));
    EXPECT_EQ(std::string(record->payload), payload);
    EXPECT_EQ(record->length, payload.size());
    EXPECT_EQ(record->expiry, 1600);
    ASSERT_TRUE(Put_Record(table, record));
  }
  // When the block cannot grow, it stays the caller's, as it was.
  auto* block = static_cast<char*>(Mem_Alloc(8));
  std::memcpy(block, "\r\n\r\nABC", 8);
  Set_Alloc_Filter([](std::size_t) { return true; });
  EXPECT_EQ(Adopt_Record("K", block, 4, 3, 600), nullptr);
  Set_Alloc_Filter(nullptr);
  EXPECT_EQ(std::string(block, 8), std::string("\r\n\r\nABC", 8));
  Mem_Free(block);
}

}  // namespace
