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

unsigned Key_Size(const char* key) { return static_cast<unsigned>(strnlen(key, Key_Length)); }

void Remove_Record(Record_Table& table, Keyed_Record* record) {
  HASH_DELETE(hh, table.head, record);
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

Keyed_Record* Make_Record_Of(const char* key, unsigned key_size, const char* payload,
                             std::size_t length, std::int64_t lifetime) {
  // The payload shares the record's block, so one allocation makes a record
  // and one release frees it whole.
  void* block = Mem_Alloc(sizeof(Keyed_Record) + length + 1);
  if (block == nullptr) return nullptr;
  char* copy = static_cast<char*>(block) + sizeof(Keyed_Record);
  std::memcpy(copy, payload, length);
  copy[length] = '\0';
  return Set_Fields(block, key, key_size, length, lifetime);
}

}  // namespace

Keyed_Record* Make_Record_With_Length(const char* key, const char* payload, std::size_t length,
                                      std::int64_t lifetime) {
  return Make_Record_Of(key, Key_Size(key), payload, length, lifetime);
}

Keyed_Record* Make_Line_Record(const char* line, std::size_t length, std::int64_t lifetime) {
  const unsigned key_size =
      length < Key_Length ? static_cast<unsigned>(length) : static_cast<unsigned>(Key_Length);
  return Make_Record_Of(line, key_size, line, length, lifetime);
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

bool Put_Record(Record_Table& table, Keyed_Record* record) {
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
  if (record->expiry < table.earliest_expiry) table.earliest_expiry = record->expiry;
  if (older != nullptr) {
    Remove_Record(table, older);
    Release_Record(older);
  }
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

void Purge_Expired(Record_Table& table) {
  if (table.head == nullptr || Clock_Now() <= table.earliest_expiry) return;
  std::int64_t earliest = INT64_MAX;
  Keyed_Record* record = nullptr;
  Keyed_Record* next = nullptr;
  HASH_ITER(hh, table.head, record, next) {
    if (record->expiry < Clock_Now()) {
      Remove_Record(table, record);
      Release_Record(record);
    } else if (record->expiry < earliest) {
      earliest = record->expiry;
    }
  }
  table.earliest_expiry = earliest;
}

void Clear_Table(Record_Table& table) {
  Keyed_Record* record = nullptr;
  Keyed_Record* next = nullptr;
  HASH_ITER(hh, table.head, record, next) {
    Remove_Record(table, record);
    Release_Record(record);
  }
  table.earliest_expiry = INT64_MAX;
}

void Release_Record(Keyed_Record* record) { Mem_Free(record); }
