/*
 * Passes heap requests on to malloc, realloc and free, with a filter that can refuse them and a
 * count of blocks, both off at first. The two allocating functions ask the filter before they
 * touch the heap, and the count follows blocks, not bytes. The shared state is atomic because
 * threads may allocate while it is being changed.
 */
#include "platform/allocation.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<Alloc_Filter> alloc_filter{nullptr};
std::atomic<bool> counting_blocks{false};
std::atomic<std::ptrdiff_t> counted_blocks{0};

bool Refused(std::size_t size) {
  // Loaded once, so a filter cleared by another thread after the null test is not called as null.
  const Alloc_Filter filter = alloc_filter.load(std::memory_order_relaxed);
  return filter != nullptr && filter(size);
}

void Count_Blocks(std::ptrdiff_t change) {
  if (counting_blocks.load(std::memory_order_relaxed)) {
    counted_blocks.fetch_add(change, std::memory_order_relaxed);
  }
}

}  // namespace

void* Mem_Alloc(std::size_t size) {
  if (Refused(size)) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) Count_Blocks(1);
  return block;
}

void* Mem_Realloc(void* block, std::size_t size) {
  if (Refused(size)) return nullptr;
  void* moved = std::realloc(block, size);
  // A block that grows or moves is still one block: only a null one makes a new one.
  if (moved != nullptr && block == nullptr) Count_Blocks(1);
  return moved;
}

void Mem_Free(void* block) {
  // Freeing a block made before counting began also takes one off, so the count can fall below
  // zero.
  if (block != nullptr) Count_Blocks(-1);
  std::free(block);
}

void Set_Alloc_Filter(Alloc_Filter filter) { alloc_filter.store(filter); }

void Set_Block_Counting(bool counting) {
  // Switching counting off clears the count too, so read it first.
  counted_blocks.store(0);
  counting_blocks.store(counting);
}

std::ptrdiff_t Counted_Blocks() { return counted_blocks.load(); }
