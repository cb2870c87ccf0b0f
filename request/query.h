// Query submission: files a query line in the request queue.
#pragma once

#include "platform.h"
#include "request/query_line.h"

// Files the request under its key, replacing a pending one, then purges
// expired results. A new key that finds the queue full gets the no-data text
// as its result at once. False, with nothing filed, when memory ran out.
bool Queue_Request(const Query_Arguments& arguments);

// The export: -1 when a text is null (nothing filed) or memory ran out, 1 once
// the request is filed.
ORVANTA_EXPORT int ORVANTA_CALL Send_Query(int* reserved, const char16_t* key,
                                           const char16_t* symbol, int timeframe,
                                           const char16_t* usertime, const char16_t* lastopen,
                                           const char16_t* instrument, const char16_t* lastloaded,
                                           const char16_t* mtgmt, const char16_t* ver, int days,
                                           const char16_t* customstart, const char16_t* customend,
                                           const char16_t* company, int account);
