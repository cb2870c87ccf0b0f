#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

#include <pthread.h>

#include "platform.h"
#include "platform/allocation.h"

namespace {

// A thread's record, in a block from Mem_Alloc; nothing in it needs
// destroying but the condition variable.
struct Thread_State {
  pthread_t id;
  void (*entry)();
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t finished_signal;
  bool finished = false;
};

void* Run_Thread(void* argument) {
  auto* state = static_cast<Thread_State*>(argument);
  state->entry();
  pthread_mutex_lock(&state->lock);
  state->finished = true;
  pthread_cond_signal(&state->finished_signal);
  pthread_mutex_unlock(&state->lock);
  return nullptr;
}

pthread_key_t slot_key;
std::atomic<bool> slot_exists{false};

}  // namespace

bool Start_Thread(Background_Thread& thread, void (*entry)()) {
  void* block = Mem_Alloc(sizeof(Thread_State));
  if (block == nullptr) return false;
  auto* state = new (block) Thread_State;
  state->entry = entry;
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  const bool signal_made = pthread_cond_init(&state->finished_signal, &attributes) == 0;
  pthread_condattr_destroy(&attributes);
  if (!signal_made) {
    Mem_Free(state);
    return false;
  }
  if (pthread_create(&state->id, nullptr, Run_Thread, state) != 0) {
    pthread_cond_destroy(&state->finished_signal);
    Mem_Free(state);
    return false;
  }
  thread.handle = state;
  return true;
}

void Finish_Thread(Background_Thread& thread, int wait_ms) {
  auto* state = static_cast<Thread_State*>(thread.handle);
  if (state == nullptr) return;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += wait_ms / 1000;
  deadline.tv_nsec += static_cast<long>(wait_ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&state->lock);
  while (!state->finished) {
    if (pthread_cond_timedwait(&state->finished_signal, &state->lock, &deadline) == ETIMEDOUT)
      break;
  }
  pthread_mutex_unlock(&state->lock);
  // A thread that has not returned by now is inside a call that the stop
  // signal cannot interrupt (a name lookup). Joining it anyway is the only
  // safe course: unmapping the module under a running thread would crash the
  // host.
  pthread_join(state->id, nullptr);
  pthread_cond_destroy(&state->finished_signal);
  Mem_Free(state);
  thread.handle = nullptr;
}

bool Slot_Create(void (*on_exit)(void*)) {
  if (slot_exists) return true;
  slot_exists = pthread_key_create(&slot_key, on_exit) == 0;
  return slot_exists;
}

void* Slot_Get() { return slot_exists ? pthread_getspecific(slot_key) : nullptr; }

bool Slot_Set(void* value) { return slot_exists && pthread_setspecific(slot_key, value) == 0; }

void Slot_Delete() {
  if (!slot_exists) return;
  pthread_key_delete(slot_key);
  slot_exists = false;
}
