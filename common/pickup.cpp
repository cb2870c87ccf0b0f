#include "common/pickup.h"

#include <atomic>
#include <cstring>

#include "common/text.h"
#include "platform/allocation.h"

namespace {

const char16_t Empty_Answer[1] = {u'\0'};

// One calling thread's answer storage. Blocks are listed so that unload can
// free those of threads that are still alive.
struct Answer_Block {
  char16_t* text;
  std::size_t capacity;  // in code units
  Answer_Block* previous;
  Answer_Block* next;
};

Lock blocks_lock;
Answer_Block* blocks = nullptr;
// Set once the per-thread slot exists; read without blocks_lock on every pickup.
std::atomic<bool> slot_ready{false};

void Unlink_Block(Answer_Block* block) {
  if (block->previous != nullptr) block->previous->next = block->next;
  if (block->next != nullptr) block->next->previous = block->previous;
  if (blocks == block) blocks = block->next;
}

void Free_Block(Answer_Block* block) {
  Mem_Free(block->text);
  Mem_Free(block);
}

// Runs when a thread that picked something up ends.
void On_Thread_Exit(void* value) {
  auto* block = static_cast<Answer_Block*>(value);
  Lock_Hold hold(blocks_lock);
  // Unload may have freed the block already; only a listed block is ours.
  for (Answer_Block* listed = blocks; listed != nullptr; listed = listed->next) {
    if (listed == block) {
      Unlink_Block(block);
      Free_Block(block);
      return;
    }
  }
}

// The calling thread's answer block, made (and the slot with it) on its
// first pickup; null when either cannot be had.
Answer_Block* Calling_Thread_Answer_Block() {
  if (!slot_ready.load()) {
    Lock_Hold hold(blocks_lock);
    if (!slot_ready.load()) slot_ready.store(Slot_Create(On_Thread_Exit));
    if (!slot_ready.load()) return nullptr;
  }
  auto* block = static_cast<Answer_Block*>(Slot_Get());
  if (block != nullptr) return block;
  block = static_cast<Answer_Block*>(Mem_Alloc(sizeof(Answer_Block)));
  if (block == nullptr) return nullptr;
  *block = Answer_Block{nullptr, 0, nullptr, nullptr};
  if (!Slot_Set(block)) {
    Mem_Free(block);
    return nullptr;
  }
  Lock_Hold hold(blocks_lock);
  block->next = blocks;
  if (blocks != nullptr) blocks->previous = block;
  blocks = block;
  return block;
}

// Storage of at most this many bytes is kept whatever the answer's size.
constexpr std::size_t Kept_Storage_Bytes = std::size_t{64} * 1024;

// A record that grows between the look at its length and the take is looked
// up again this many times at most.
constexpr int Pickup_Attempts = 3;

// Makes room for length code units and a NUL; false when memory ran out, with
// the block unchanged.
bool Grow(Answer_Block& block, std::size_t length) {
  if (block.capacity > length) return true;
  auto* text = static_cast<char16_t*>(Mem_Realloc(block.text, (length + 1) * sizeof(char16_t)));
  if (text == nullptr) return false;
  block.text = text;
  block.capacity = length + 1;
  return true;
}

// Storage far larger than the answer it holds shrinks to fit it, so one huge
// answer does not stay with its thread; a failed shrink keeps it as it is.
void Shrink_To_Fit(Answer_Block& block, std::size_t length) {
  const std::size_t needed = length + 1;
  if (block.capacity * sizeof(char16_t) <= Kept_Storage_Bytes || needed >= block.capacity / 4) {
    return;
  }
  auto* text = static_cast<char16_t*>(Mem_Realloc(block.text, needed * sizeof(char16_t)));
  if (text == nullptr) return;
  block.text = text;
  block.capacity = needed;
}

// Takes the record filed under key once the block can hold its answer; null
// when there is none or the storage cannot be had, which leaves the record
// filed. The table's lock is held only to look and to take, never while
// storage is made.
Keyed_Record* Take_When_Ready(Record_Table& table, Lock& table_lock, const char* key,
                              Answer_Block* block) {
  for (int attempt = 0; attempt < Pickup_Attempts; ++attempt) {
    std::size_t length = 0;
    {
      Lock_Hold hold(table_lock);
      Keyed_Record* record = Find_Record(table, key);
      if (record == nullptr) return nullptr;
      length = record->length;
      if (length == 0 || (block != nullptr && block->capacity > length)) {
        Unlink_Record(table, record);
        return record;
      }
    }
    if (block == nullptr || !Grow(*block, length)) return nullptr;
  }
  return nullptr;
}

}  // namespace

const char16_t* Pick_Up(Record_Table& table, Lock& table_lock, int* length_out,
                        const char16_t* key) {
  // Without a place for the length, the answer could not be read whole:
  // nothing is taken.
  if (length_out == nullptr) return Empty_Answer;
  *length_out = 0;
  if (key == nullptr) return Empty_Answer;
  char narrow_key[Pickup_Key_Limit + 1];
  Narrow_Text(key, Pickup_Key_Limit, narrow_key);

  Answer_Block* block = Calling_Thread_Answer_Block();
  // When the answer cannot be built, the result stays filed for a later call.
  Keyed_Record* record = Take_When_Ready(table, table_lock, narrow_key, block);
  if (record == nullptr) return Empty_Answer;
  const std::size_t length = record->length;
  const char16_t* answer = Empty_Answer;
  if (length > 0) {
    Widen_Text(record->payload, length, block->text);
    Shrink_To_Fit(*block, length);
    answer = block->text;
    *length_out = static_cast<int>(length);
  }
  Release_Record(record);
  return answer;
}

void Release_Answers() {
  Lock_Hold hold(blocks_lock);
  if (slot_ready.load()) Slot_Delete();
  slot_ready.store(false);
  while (blocks != nullptr) {
    Answer_Block* block = blocks;
    blocks = block->next;
    Free_Block(block);
  }
}

std::size_t Answer_Storage_Bytes() {
  if (!slot_ready.load()) return 0;
  const auto* block = static_cast<const Answer_Block*>(Slot_Get());
  return block == nullptr ? 0 : block->capacity * sizeof(char16_t);
}
