// uthash, configured once for the whole library: allocation through the
// library's hook and out-of-memory as a recoverable failure (its default
// would end the host process).
#pragma once

#include "platform/allocation.h"

#define HASH_NONFATAL_OOM 1
#define uthash_malloc(size) Mem_Alloc(size)
#define uthash_free(block, size) Mem_Free(block)

#include <uthash.h>
