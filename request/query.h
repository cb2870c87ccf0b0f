// Query submission: files a query line in the request queue.
#pragma once

#include "request/query_line.h"

// Files the request under its key, replacing a pending one, then purges
// expired results. False, with nothing filed, when memory ran out.
bool Queue_Request(const Query_Texts& texts);
