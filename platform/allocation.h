// The allocation hook at the bottom of the library: every heap allocation of
// the platform, common/, the builds and uthash goes through these functions,
// so a test can make any one of them fail.
#pragma once

#include <cstddef>

void* Mem_Alloc(std::size_t size);
// Like realloc: on failure the old block is left as it was.
void* Mem_Realloc(void* block, std::size_t size);
// Accepts null.
void Mem_Free(void* block);

// Test seam: when set, each allocation first asks the filter, and fails when
// it answers true.
using Alloc_Filter = bool (*)(std::size_t size);
void Set_Alloc_Filter(Alloc_Filter filter);

// Test seam: while counting, the hook keeps the number of blocks it has handed
// out less those it has taken back since counting began, so a test can tell
// that an operation freed all it made.
void Set_Block_Counting(bool counting);
std::ptrdiff_t Counted_Blocks();
