// Process-wide state of the streaming build, one instance per loaded module.
#pragma once

#include <cstddef>

#include "common/keyed_table.h"
#include "platform.h"

// The most lines, and payload bytes, the table holds: the oldest lines make
// room for new ones, since a newer line of their key would replace them anyway.
constexpr std::size_t Line_Table_Record_Limit = 100000;
constexpr std::size_t Line_Table_Byte_Limit = std::size_t{64} * 1024 * 1024;

// Lines received from the server, waiting for their pickup; guarded by
// Result_Lock.
extern Record_Table Result_Table;
extern Lock Result_Lock;
