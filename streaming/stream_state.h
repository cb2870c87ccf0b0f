// Process-wide state of the streaming build, one instance per loaded module.
#pragma once

#include "common/keyed_table.h"
#include "platform.h"

// Lines received from the server, waiting for their pickup; guarded by
// Result_Lock.
extern Record_Table Result_Table;
extern Lock Result_Lock;
