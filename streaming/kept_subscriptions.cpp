#include "streaming/kept_subscriptions.h"

#include <cstring>

namespace {

// Removes the line at index; those after it move up.
void Remove_At(Kept_Subscriptions& kept, std::size_t index) {
  const std::size_t after = kept.count - index - 1;
  std::memmove(&kept.length[index], &kept.length[index + 1], after * sizeof kept.length[0]);
  std::memmove(&kept.due[index], &kept.due[index + 1], after * sizeof kept.due[0]);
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
  if (kept.count == Kept_Subscription_Limit) Remove_At(kept, 0);
  kept.length[kept.count] = length;
  kept.due[kept.count] = true;
  std::memcpy(kept.line[kept.count], line, length);
  ++kept.count;
}

void Make_All_Due(Kept_Subscriptions& kept) {
  for (std::size_t i = 0; i < kept.count; ++i) kept.due[i] = true;
}

std::size_t Take_Due_Lines(Kept_Subscriptions& kept, char* text) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < kept.count; ++i) {
    if (!kept.due[i]) continue;
    std::memcpy(text + length, kept.line[i], kept.length[i]);
    length += kept.length[i];
    kept.due[i] = false;
  }
  return length;
}

void Forget_Subscriptions(Kept_Subscriptions& kept) { kept.count = 0; }
