// Process-wide state of the request build, one instance per loaded module.
#pragma once

#include "common/keyed_table.h"
#include "platform.h"

// Pending requests, oldest first; guarded by Queue_Lock.
extern Record_Table Request_Queue;
extern Lock Queue_Lock;
// Fetched results waiting for their pickup; guarded by Result_Lock.
extern Record_Table Result_Table;
extern Lock Result_Lock;
