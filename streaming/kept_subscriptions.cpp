/*
 * Keeps lengths and texts in parallel arrays, packed from slot 0, so a removal shifts both.
 */
#include "streaming/kept_subscriptions.h"

#include <cstring>

namespace {

// Removes the line at index; those after it move up.
void Remove_At(Kept_Subscriptions& kept, std::size_t index) {
  // With count 5 and index 1, three entries move down; for the last index, none do.
  const std::size_t after = kept.count - index - 1;
  std::memmove(&kept.length[index], &kept.length[index + 1], after * sizeof kept.length[0]);
  std::memmove(&kept.line[index], &kept.line[index + 1], after * sizeof kept.line[0]);
  --kept.count;
}

}  // namespace

void Keep_Subscription(Kept_Subscriptions& kept, const char* line, std::size_t length) {
  if (length >= Subscription_Line_Size) return;
  for (std::size_t i = 0; i < kept.count; ++i) {
    if (kept.length[i] == length && std::memcmp(kept.line[i], line, length) == 0) {
      Remove_At(kept, i);
      break;
    }
  }
  // Checked after the duplicate search, so repeating a kept line in a full table evicts no other.
  if (kept.count == Kept_Subscription_Limit) Remove_At(kept, 0);
  kept.length[kept.count] = length;
  std::memcpy(kept.line[kept.count], line, length);
  ++kept.count;
}

void Forget_Subscriptions(Kept_Subscriptions& kept) { kept.count = 0; }
