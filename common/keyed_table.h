// Expiring keyed record tables: one record per key, kept in insertion order.
// Every operation but Make_Record and Release_Record runs under the table's
// lock, which the caller holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/uthash_setup.h"
#include "platform.h"

// Keys count to this many characters everywhere: a longer key is the same
// key as its first Key_Length characters.
constexpr int Key_Length = 8;

struct Keyed_Record {
  char key[Key_Length + 1];
  std::size_t length;   // of the payload, without its NUL
  std::int64_t expiry;  // seconds since the epoch; due once the clock passes it
  UT_hash_handle hh;
  // The payload and its NUL follow the fields in the record's own block, so
  // a record needs no pointer to it.
  char payload[];
};

// Once a table holds this many records, its buckets are sized at once for
// the table's bound and grow no further: the table is then never rehashed
// under its lock again, as it would be at each doubling (milliseconds at
// 100 000 records). A table's final buckets number 2^bucket_count_log2, by
// default Table_Bucket_Count_Log2, which keeps chains short up to 100 000
// records; a bucket takes 16 bytes on 64-bit systems and 12 on 32-bit ones
// (1 MiB and 768 KiB by default), until the table is emptied.
constexpr std::size_t Table_Sizing_Records = 1024;
constexpr unsigned Table_Bucket_Count_Log2 = 16;

// A table's records share one lifetime, so their insertion order is also
// the order in which they expire.
struct Record_Table {
  unsigned bucket_count_log2 = Table_Bucket_Count_Log2;  // of the final buckets
  Keyed_Record* head = nullptr;                          // the oldest record
  std::size_t payload_bytes = 0;                         // the sum of the records' lengths
  bool buckets_claimed = false;                          // a filer is making the final buckets
};

// A table's final bucket array. Making one writes a megabyte or more of fresh
// memory, whose pages the system brings in one by one (about 4 ms a megabyte
// here): a thread that files much makes it before it takes the table's lock,
// once the table wants it, and gives it to the table under the lock.
using Table_Buckets = UT_hash_bucket;
// Buckets for the table's final count; null when memory ran out.
Table_Buckets* Make_Table_Buckets(const Record_Table& table);
// Whether the table has grown towards Table_Sizing_Records without its final buckets.
bool Wants_Buckets(const Record_Table& table);
bool Has_Final_Buckets(const Record_Table& table);
// Moves the table's records into buckets and frees its old ones; false, with
// buckets still the caller's, when the table is empty or has its final buckets.
bool Give_Table_Buckets(Record_Table& table, Table_Buckets* buckets);
// Accepts null.
void Release_Table_Buckets(Table_Buckets* buckets);
// For a table that several threads file in. Under the table's lock: whether
// the caller is to make the table's final buckets, which one caller at a time
// is told, once the table wants them.
bool Claim_Bucket_Making(Record_Table& table);
// Without the lock, after a claim: makes the buckets, gives them to the table
// under a brief hold of the lock and ends the claim.
void Make_Claimed_Buckets(Record_Table& table, Lock& lock);

// A record in no table, or null when memory ran out.
Keyed_Record* Make_Record(const char* key, const char* payload, std::int64_t lifetime);
// The same, for a payload whose length is known: length bytes, none of them
// NUL. The payload need not be NUL-terminated; the record's copy is.
Keyed_Record* Make_Record_With_Length(const char* key, const char* payload, std::size_t length,
                                      std::int64_t lifetime);
// A record of a line filed under its own first Key_Length bytes (all of it
// when shorter): length bytes, none of them NUL, not NUL-terminated.
Keyed_Record* Make_Line_Record(const char* line, std::size_t length, std::int64_t lifetime);
// The same in the block of spare, a record in no table whose payload is also
// length bytes long, so that no block is allocated.
Keyed_Record* Remake_Line_Record(Keyed_Record* spare, const char* line, std::size_t length,
                                 std::int64_t lifetime);
// Makes a record of a block from Mem_Alloc that holds length payload bytes at
// offset, followed by a NUL: the payload moves to the front, after the
// record's fields, and the block shrinks to fit, so no copy of a large
// payload is ever made. Null, with the block as it was, when memory ran out.
Keyed_Record* Adopt_Record(const char* key, char* block, std::size_t offset, std::size_t length,
                           std::int64_t lifetime);
Keyed_Record* Find_Record(const Record_Table& table, const char* key);
// Files record as the newest, replacing the record of the same key. Returns
// false, with the table unchanged and record still the caller's, when memory
// ran out. When replaced is given, the record replaced is handed to the
// caller through it (null when there was none) instead of being released.
bool Put_Record(Record_Table& table, Keyed_Record* record, Keyed_Record** replaced = nullptr);
Keyed_Record* Take_Oldest(Record_Table& table);
std::size_t Record_Count(const Record_Table& table);
Keyed_Record* Take_Record(Record_Table& table, const char* key);
// Removes a record found in the table and hands it to the caller.
void Unlink_Record(Record_Table& table, Keyed_Record* record);
// Releases every record whose expiry is strictly earlier than the clock,
// from the oldest end, reading the clock once per record examined, and stops
// at the first record that has not expired: it costs what it releases.
void Purge_Expired(Record_Table& table);
// The same, releasing at most limit records; true when it stopped at the
// limit, with more perhaps due.
bool Purge_Expired_Up_To(Record_Table& table, std::size_t limit);
// The most records one hold of a table's lock releases in a purge.
constexpr std::size_t Purge_Step_Records = 256;
// Purges the table with its lock held for a few records at a time, so a
// pickup never waits for a long purge.
void Purge_Expired_Stepwise(Record_Table& table, Lock& lock);
// Test seam: the most records one call of Purge_Expired_Up_To (one hold of a
// table's lock) released since the last call of this, which starts the count
// again.
std::size_t Take_Largest_Purge_Step();
// Releases the oldest records until the table holds at most max_records
// records and max_bytes of payload.
void Release_Oldest_Beyond(Record_Table& table, std::size_t max_records, std::size_t max_bytes);
void Clear_Table(Record_Table& table);
// Accepts null.
void Release_Record(Keyed_Record* record);

// Test seam: the clock the tables read (Epoch_Seconds unless replaced).
using Clock_Source = std::int64_t (*)();
void Set_Record_Clock(Clock_Source clock);
