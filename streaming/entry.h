// The streaming build's start-up and pickup exports, declared for the test
// programs that compile the build in and call them directly.
#pragma once

#include "platform.h"

// Starts the reader unless it runs, and returns 2 if it did; otherwise writes
// 1 through result when the reader started, -1 when it could not, and
// returns 1.
ORVANTA_EXPORT int ORVANTA_CALL Online_Init(int* result);

// Hands back the newest line filed under key once, and forgets it.
ORVANTA_EXPORT const char16_t* ORVANTA_CALL Online_Data(int* length_out, const char16_t* key);
