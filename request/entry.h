// The request build's start-up and pickup exports, declared for the test
// programs that compile the build in and call them directly.
#pragma once

#include "platform.h"

// Starts the fetch worker unless it runs; writes 1 through result when it
// runs, -1 when it could not be started. Returns 1.
ORVANTA_EXPORT int ORVANTA_CALL InitDLL(int* result);

// Hands back the result filed under key once, and forgets it.
ORVANTA_EXPORT const char16_t* ORVANTA_CALL Receive_Information(int* length_out,
                                                                const char16_t* key);
