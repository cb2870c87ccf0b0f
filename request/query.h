// Query submission: files a query line in the request queue.
#pragma once

#include "platform.h"
#include "request/query_line.h"

// Files the request under its key, replacing a pending one, then purges
// expired results. A new key that finds the queue full gets the no-data text
// as its result at once. False, with nothing filed, when memory ran out.
bool Queue_Request(const Query_Arguments& arguments);
