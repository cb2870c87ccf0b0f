// The fetched results waiting for their pickup: their table, its bounds and
// their filing.
#pragma once

#include <cstddef>

#include "common/keyed_table.h"
#include "platform.h"

// The most payload the fetched results hold together: an answer that would
// pass it is filed as the no-data text, so that answers nobody picks up cannot
// take the terminal's address space.
constexpr std::size_t Result_Payload_Limit = std::size_t{256} * 1024 * 1024;
// The most results filed at once: beyond it the oldest are released. The
// worker files at most ten results a second, 6 000 in a result's lifetime, so
// only a script that never picks up its answers and goes on submitting past a
// full queue reaches it. A record is one heap block (its fields, key and
// uthash handle among them: 88 bytes on 64-bit systems, 56 on 32-bit ones;
// then the payload and its NUL), which the heap rounds up with its header:
// 112 and 72 bytes for a no-data text. At the bound, beside the payload that
// Result_Payload_Limit counts, the records take 28 MB on 64-bit systems and
// 18 MB on 32-bit ones, and their buckets 4 MiB and 3 MiB: about 32 MB and
// 21 MB in all.
constexpr std::size_t Result_Record_Limit = 250000;
// The results' final buckets, 2^18 of them (16 and 12 bytes each): at the
// bound a chain holds one record on average, so a filing or a pickup costs
// the same as in a small table.
constexpr unsigned Result_Bucket_Count_Log2 = 18;

// Fetched results waiting for their pickup; guarded by Result_Lock.
extern Record_Table Result_Table;
extern Lock Result_Lock;

// Whether an answer of length bytes fits in the results' payload limit
// beside those already filed, the one it would replace aside. Other threads
// only take results away or add two-byte no-data texts, so the room found here
// is still there when the answer is filed.
bool Room_For(const char* key, std::size_t length);

// Files result in the results, replacing the result of its key, then purges
// expired results. False, with the result released, when it is null or
// memory ran out.
bool File_Result(Keyed_Record* result);
