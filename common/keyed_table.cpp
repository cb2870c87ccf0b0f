#include "common/keyed_table.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform.h"

static_assert(offsetof(Keyed_Record, payload) == sizeof(Keyed_Record),
              "a record's block is its fields, then its payload");

namespace {

std::atomic<Clock_Source> record_clock{Epoch_Seconds};

std::int64_t Clock_Now() { return record_clock.load(std::memory_order_relaxed)(); }

// The most records one purge step released, for the test seam.
std::atomic<std::size_t> largest_purge_step{0};

void Note_Purge_Step(std::size_t released) {
  std::size_t largest = largest_purge_step.load(std::memory_order_relaxed);
  while (released > largest &&
         !largest_purge_step.compare_exchange_weak(largest, released, std::memory_order_relaxed)) {
  }
}

unsigned Key_Size(const char* key) { return static_cast<unsigned>(strnlen(key, Key_Length)); }

void Remove_Record(Record_Table& table, Keyed_Record* record) {
  HASH_DELETE(hh, table.head, record);
  table.payload_bytes -= record->length;
}

// Gives a table that has grown to Table_Sizing_Records its final buckets,
// unless it has them or a filer is making them. A table whose buckets cannot
// be had goes on as it is, and is sized at a later filing.
void Size_Buckets(Record_Table& table) {
  if (Record_Count(table) < Table_Sizing_Records || Has_Final_Buckets(table) ||
      table.buckets_claimed) {
    return;
  }
  Table_Buckets* buckets = Make_Table_Buckets(table);
  if (buckets != nullptr && !Give_Table_Buckets(table, buckets)) Release_Table_Buckets(buckets);
}

// Fills the fields of a record whose payload of length bytes already follows
// them in its block. The key is key_size bytes, at most Key_Length.
Keyed_Record* Set_Fields(void* block, const char* key, unsigned key_size, std::size_t length,
                         std::int64_t lifetime) {
  auto* record = static_cast<Keyed_Record*>(block);
  std::memset(record, 0, sizeof(Keyed_Record));
  std::memcpy(record->key, key, key_size);
  record->key[key_size] = '\0';
  record->length = length;
  record->expiry = Clock_Now() + lifetime;
  return record;
}

}  // namespace

void Set_Record_Clock(Clock_Source clock) {
  record_clock.store(clock != nullptr ? clock : Epoch_Seconds);
}

Keyed_Record* Make_Record(const char* key, const char* payload, std::int64_t lifetime) {
  return Make_Record_With_Length(key, payload, std::strlen(payload), lifetime);
}

namespace {

// Makes a record in block, which has room for length payload bytes and a NUL.
Keyed_Record* Fill_Record(void* block, const char* key, unsigned key_size, const char* payload,
                          std::size_t length, std::int64_t lifetime) {
  char* copy = static_cast<char*>(block) + sizeof(Keyed_Record);
  std::memcpy(copy, payload, length);
  copy[length] = '\0';
  return Set_Fields(block, key, key_size, length, lifetime);
}

Keyed_Record* Make_Record_Of(const char* key, unsigned key_size, const char* payload,
                             std::size_t length, std::int64_t lifetime) {
  // The payload shares the record's block, so one allocation makes a record
  // and one release frees it whole.
  void* block = Mem_Alloc(sizeof(Keyed_Record) + length + 1);
  if (block == nullptr) return nullptr;
  return Fill_Record(block, key, key_size, payload, length, lifetime);
}

unsigned Line_Key_Size(std::size_t length) {
  return length < Key_Length ? static_cast<unsigned>(length) : static_cast<unsigned>(Key_Length);
}

}  // namespace

Keyed_Record* Make_Record_With_Length(const char* key, const char* payload, std::size_t length,
                                      std::int64_t lifetime) {
  return Make_Record_Of(key, Key_Size(key), payload, length, lifetime);
}

Keyed_Record* Make_Line_Record(const char* line, std::size_t length, std::int64_t lifetime) {
  return Make_Record_Of(line, Line_Key_Size(length), line, length, lifetime);
}

Keyed_Record* Remake_Line_Record(Keyed_Record* spare, const char* line, std::size_t length,
                                 std::int64_t lifetime) {
  return Fill_Record(spare, line, Line_Key_Size(length), line, length, lifetime);
}

Keyed_Record* Adopt_Record(const char* key, char* block, std::size_t offset, std::size_t length,
                           std::int64_t lifetime) {
  const std::size_t size = sizeof(Keyed_Record) + length + 1;
  if (offset < sizeof(Keyed_Record)) {
    // The payload moves up: the block grows first.
    auto* grown = static_cast<char*>(Mem_Realloc(block, size));
    if (grown == nullptr) return nullptr;
    std::memmove(grown + sizeof(Keyed_Record), grown + offset, length + 1);
    return Set_Fields(grown, key, Key_Size(key), length, lifetime);
  }
  std::memmove(block + sizeof(Keyed_Record), block + offset, length + 1);
  // A failed shrink leaves the block larger than it need be, and whole.
  auto* shrunk = static_cast<char*>(Mem_Realloc(block, size));
  return Set_Fields(shrunk != nullptr ? shrunk : block, key, Key_Size(key), length, lifetime);
}

Keyed_Record* Find_Record(const Record_Table& table, const char* key) {
  Keyed_Record* found = nullptr;
  HASH_FIND(hh, table.head, key, Key_Size(key), found);
  return found;
}

bool Put_Record(Record_Table& table, Keyed_Record* record, Keyed_Record** replaced) {
  if (replaced != nullptr) *replaced = nullptr;
  // The key is hashed once, for the look for an older record and the filing.
  const unsigned key_size = Key_Size(record->key);
  unsigned hash = 0;
  HASH_VALUE(record->key, key_size, hash);
  Keyed_Record* older = nullptr;
  HASH_FIND_BYHASHVALUE(hh, table.head, record->key, key_size, hash, older);
  // The new record goes in before the older one leaves: if the table cannot
  // grow, it is left exactly as it was.
  HASH_ADD_KEYPTR_BYHASHVALUE(hh, table.head, record->key, key_size, hash, record);
  if (record->hh.tbl == nullptr) return false;
  table.payload_bytes += record->length;
  if (older != nullptr) {
    Remove_Record(table, older);
    if (replaced != nullptr) {
      *replaced = older;
    } else {
      Release_Record(older);
    }
  }
  Size_Buckets(table);
  return true;
}

void Unlink_Record(Record_Table& table, Keyed_Record* record) { Remove_Record(table, record); }

Keyed_Record* Take_Oldest(Record_Table& table) {
  Keyed_Record* oldest = table.head;
  if (oldest != nullptr) Remove_Record(table, oldest);
  return oldest;
}

Keyed_Record* Take_Record(Record_Table& table, const char* key) {
  Keyed_Record* found = Find_Record(table, key);
  if (found != nullptr) Remove_Record(table, found);
  return found;
}

std::size_t Record_Count(const Record_Table& table) { return HASH_COUNT(table.head); }

std::size_t Take_Largest_Purge_Step() { return largest_purge_step.exchange(0); }

bool Has_Final_Buckets(const Record_Table& table) {
  return table.head != nullptr && table.head->hh.tbl->log2_num_buckets >= table.bucket_count_log2;
}

bool Wants_Buckets(const Record_Table& table) {
  return Record_Count(table) >= Table_Sizing_Records / 2 && !Has_Final_Buckets(table);
}

Table_Buckets* Make_Table_Buckets(const Record_Table& table) {
  const std::size_t size = (std::size_t{1} << table.bucket_count_log2) * sizeof(UT_hash_bucket);
  auto* buckets = static_cast<Table_Buckets*>(Mem_Alloc(size));
  // Writing every byte now brings the pages in, outside any lock.
  if (buckets != nullptr) std::memset(buckets, 0, size);
  return buckets;
}

bool Give_Table_Buckets(Record_Table& table, Table_Buckets* buckets) {
  if (table.head == nullptr || Has_Final_Buckets(table)) return false;
  UT_hash_table* hash = table.head->hh.tbl;
  const unsigned count = 1U << table.bucket_count_log2;
  // Each record moves to its bucket in the new array, as uthash's doubling
  // moves it, in one step however many doublings it stands for.
  for (unsigned i = 0; i < hash->num_buckets; ++i) {
    UT_hash_handle* handle = hash->buckets[i].hh_head;
    while (handle != nullptr) {
      UT_hash_handle* next = handle->hh_next;
      unsigned index = 0;
      HASH_TO_BKT(handle->hashv, count, index);
      UT_hash_bucket& bucket = buckets[index];
      handle->hh_prev = nullptr;
      handle->hh_next = bucket.hh_head;
      if (bucket.hh_head != nullptr) bucket.hh_head->hh_prev = handle;
      bucket.hh_head = handle;
      ++bucket.count;
      handle = next;
    }
  }
  Mem_Free(hash->buckets);
  hash->buckets = buckets;
  hash->num_buckets = count;
  hash->log2_num_buckets = table.bucket_count_log2;
  // Chains stay short up to the tables' bounds: no doubling is needed again.
  hash->noexpand = 1;
  return true;
}

void Release_Table_Buckets(Table_Buckets* buckets) { Mem_Free(buckets); }

bool Claim_Bucket_Making(Record_Table& table) {
  if (table.buckets_claimed || !Wants_Buckets(table)) return false;
  table.buckets_claimed = true;
  return true;
}

void Make_Claimed_Buckets(Record_Table& table, Lock& lock) {
  Table_Buckets* buckets = Make_Table_Buckets(table);
  bool given = false;
  {
    Lock_Hold hold(lock);
    given = buckets != nullptr && Give_Table_Buckets(table, buckets);
    // Buckets that could not be had are claimed again at a later filing.
    table.buckets_claimed = false;
  }
  if (!given) Release_Table_Buckets(buckets);
}

bool Purge_Expired_Up_To(Record_Table& table, std::size_t limit) {
  // Records expire in insertion order: the first one still valid ends the
  // purge. A clock set back only delays releases.
  std::size_t released = 0;
  while (released < limit) {
    Keyed_Record* oldest = table.head;
    if (oldest == nullptr || oldest->expiry >= Clock_Now()) break;
    Remove_Record(table, oldest);
    Release_Record(oldest);
    ++released;
  }
  if (released > 0) Note_Purge_Step(released);
  return released == limit;
}

void Purge_Expired(Record_Table& table) {
  while (Purge_Expired_Up_To(table, Purge_Step_Records)) {
  }
}

void Purge_Expired_Stepwise(Record_Table& table, Lock& lock) {
  bool more = true;
  while (more) {
    Lock_Hold hold(lock);
    more = Purge_Expired_Up_To(table, Purge_Step_Records);
  }
}

void Release_Oldest_Beyond(Record_Table& table, std::size_t max_records, std::size_t max_bytes) {
  while (table.head != nullptr &&
         (table.payload_bytes > max_bytes || Record_Count(table) > max_records)) {
    Keyed_Record* oldest = table.head;
    Remove_Record(table, oldest);
    Release_Record(oldest);
  }
}

void Clear_Table(Record_Table& table) {
  Keyed_Record* record = nullptr;
  Keyed_Record* next = nullptr;
  HASH_ITER(hh, table.head, record, next) {
    Remove_Record(table, record);
    Release_Record(record);
  }
}

void Release_Record(Keyed_Record* record) { Mem_Free(record); }
