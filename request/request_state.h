// The request build's queue of pending requests, one per loaded module.
#pragma once

#include <cstddef>

#include "common/keyed_table.h"
#include "platform.h"

// The most requests pending at once: a submission beyond it is answered with
// the no-data text at once.
constexpr std::size_t Queue_Record_Limit = 100000;

// Pending requests, oldest first; guarded by Queue_Lock.
extern Record_Table Request_Queue;
extern Lock Queue_Lock;
