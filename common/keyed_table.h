// Expiring keyed record tables: one record per key, kept in insertion order.
// Every operation but Make_Record and Release_Record runs under the table's
// lock, which the caller holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/uthash_setup.h"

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

struct Record_Table {
  Keyed_Record* head = nullptr;  // the oldest record
  // No record expires before this: lowered by every filing, made exact by
  // every purge walk, so a purge need not walk while the clock is short of it.
  std::int64_t earliest_expiry = INT64_MAX;
};

// A record in no table, or null when memory ran out.
Keyed_Record* Make_Record(const char* key, const char* payload, std::int64_t lifetime);
// The same, for a payload whose length is known: length bytes, none of them
// NUL. The payload need not be NUL-terminated; the record's copy is.
Keyed_Record* Make_Record_With_Length(const char* key, const char* payload, std::size_t length,
                                      std::int64_t lifetime);
// A record of a line filed under its own first Key_Length bytes (all of it
// when shorter): length bytes, none of them NUL, not NUL-terminated.
Keyed_Record* Make_Line_Record(const char* line, std::size_t length, std::int64_t lifetime);
// Makes a record of a block from Mem_Alloc that holds length payload bytes at
// offset, followed by a NUL: the payload moves to the front, after the
// record's fields, and the block shrinks to fit, so no copy of a large
// payload is ever made. Null, with the block as it was, when memory ran out.
Keyed_Record* Adopt_Record(const char* key, char* block, std::size_t offset, std::size_t length,
                           std::int64_t lifetime);
Keyed_Record* Find_Record(const Record_Table& table, const char* key);
// Files record as the newest, replacing the record of the same key. Returns
// false, with the table unchanged and record still the caller's, when memory
// ran out.
bool Put_Record(Record_Table& table, Keyed_Record* record);
Keyed_Record* Take_Oldest(Record_Table& table);
Keyed_Record* Take_Record(Record_Table& table, const char* key);
// Removes a record found in the table and hands it to the caller.
void Unlink_Record(Record_Table& table, Keyed_Record* record);
// Releases every record whose expiry is strictly earlier than the clock,
// reading the clock once per record; walks the table only once the clock has
// passed the table's earliest expiry.
void Purge_Expired(Record_Table& table);
void Clear_Table(Record_Table& table);
// Accepts null.
void Release_Record(Keyed_Record* record);

// Test seam: the clock the tables read (Epoch_Seconds unless replaced).
using Clock_Source = std::int64_t (*)();
void Set_Record_Clock(Clock_Source clock);
