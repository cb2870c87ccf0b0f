// Process-wide state of the request build, one instance per loaded module.
#pragma once

#include <cstddef>

#include "common/keyed_table.h"
#include "platform.h"

// The most requests pending at once: a submission beyond it is answered with
// the no-data text at once.
constexpr std::size_t Queue_Record_Limit = 100000;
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

// Pending requests, oldest first; guarded by Queue_Lock.
extern Record_Table Request_Queue;
extern Lock Queue_Lock;
// Fetched results waiting for their pickup; guarded by Result_Lock.
extern Record_Table Result_Table;
extern Lock Result_Lock;
