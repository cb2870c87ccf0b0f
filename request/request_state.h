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

// Pending requests, oldest first; guarded by Queue_Lock.
extern Record_Table Request_Queue;
extern Lock Queue_Lock;
// Fetched results waiting for their pickup; guarded by Result_Lock.
extern Record_Table Result_Table;
extern Lock Result_Lock;
