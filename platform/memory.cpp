/*
 * Passes heap requests on to malloc, realloc and free after asking an optional filter, which can
 * refuse them; a refused realloc leaves the old block untouched, as a real failure does.
 */
#include "platform/memory.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<Alloc_Filter> alloc_filter{nullptr};

bool Refused(std::size_t size) {
  const Alloc_Filter filter = alloc_filter.load(std::memory_order_relaxed);
  return filter != nullptr && filter(size);
}

}  // namespace

void* Mem_Alloc(std::size_t size) { return Refused(size) ? nullptr : std::malloc(size); }

void* Mem_Realloc(void* block, std::size_t size) {
  return Refused(size) ? nullptr : std::realloc(block, size);
}

void Mem_Free(void* block) { std::free(block); }

void Set_Alloc_Filter(Alloc_Filter filter) { alloc_filter.store(filter); }
