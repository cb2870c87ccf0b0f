#include "common/keyed_table.h"

#include <atomic>
#include <cstring>

#include "platform.h"

namespace {

std::atomic<Clock_Source> record_clock{Epoch_Seconds};

std::int64_t Clock_Now() { return record_clock.load(std::memory_order_relaxed)(); }

unsigned Key_Size(const char* key) { return static_cast<unsigned>(strnlen(key, Key_Length)); }

void Remove_Record(Record_Table& table, Keyed_Record* record) {
  HASH_DELETE(hh, table.head, record);
}

}  // namespace

void Set_Record_Clock(Clock_Source clock) {
  record_clock.store(clock != nullptr ? clock : Epoch_Seconds);
}

Keyed_Record* Make_Record(const char* key, const char* payload, std::int64_t lifetime) {
  const std::size_t length = std::strlen(payload);
  const std::size_t payload_size = length + 1;
  // The payload shares the record's block, so one allocation makes a record
  // and one release frees it whole.
  auto* record = static_cast<Keyed_Record*>(Mem_Alloc(sizeof(Keyed_Record) + payload_size));
  if (record == nullptr) return nullptr;
  std::memset(record, 0, sizeof(Keyed_Record));
  const unsigned key_size = Key_Size(key);
  std::memcpy(record->key, key, key_size);
  record->key[key_size] = '\0';
  record->payload = reinterpret_cast<char*>(record + 1);
  std::memcpy(record->payload, payload, payload_size);
  record->length = length;
  record->expiry = Clock_Now() + lifetime;
  return record;
}

Keyed_Record* Find_Record(const Record_Table& table, const char* key) {
  Keyed_Record* found = nullptr;
  HASH_FIND(hh, table.head, key, Key_Size(key), found);
  return found;
}

bool Put_Record(Record_Table& table, Keyed_Record* record) {
  Keyed_Record* older = Find_Record(table, record->key);
  // The new record goes in before the older one leaves: if the table cannot
  // grow, it is left exactly as it was.
  HASH_ADD_KEYPTR(hh, table.head, record->key, Key_Size(record->key), record);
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
