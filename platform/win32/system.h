// The Windows side of platform.h's types. No system header comes in here:
// the locks hold the system's lock words as plain pointers, which lock.cpp
// checks against the system's own types.
#pragma once

#include <cstdint>
#include <mutex>

// Marks the definition of an export that orvanta.h declares: with C
// linkage, so a definition whose types or calling convention differ from the
// declaration's does not compile. The terminal binds the exports by their
// plain names.
#define ORVANTA_EXPORT extern "C" __declspec(dllexport)

// A slim reader/writer lock, taken exclusively. Its word is zero when the
// lock is free, so a lock exists from load and owns nothing: no call makes
// it and none releases it, and a module loaded again starts with fresh ones.
// (The standard mutex of this toolchain makes its real lock, with the heap,
// on first use and never frees it.)
struct Lock {
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void lock();
  void unlock();

  void* word = nullptr;
};
using Lock_Hold = std::lock_guard<Lock>;

// A lock that a caller with a deadline can give up waiting for. The slim lock
// has no timed wait, so this is a flag that a slim lock guards, with a
// condition variable that wakes a waiter when the flag is cleared. All three
// are zero when the lock is free.
struct Timed_Lock {
  Timed_Lock() = default;
  Timed_Lock(const Timed_Lock&) = delete;
  Timed_Lock& operator=(const Timed_Lock&) = delete;
  // Takes the lock unless the deadline (a Deadline of platform.h) passes
  // first; true when taken.
  bool Take_By(std::int64_t deadline);
  void Give_Back();

  void* guard = nullptr;
  void* released = nullptr;
  bool held = false;
};

// Holds a Timed_Lock until the end of its scope: taken at once, or with
// std::defer_lock later by Take_By. (Not std::unique_lock, which would bring
// the C++ runtime's exceptions into the module, and with them an emergency
// pool that the runtime allocates at every load and never frees.)
class Timed_Hold {
 public:
  explicit Timed_Hold(Timed_Lock& lock);
  Timed_Hold(Timed_Lock& lock, std::defer_lock_t) : lock_(lock) {}
  ~Timed_Hold() {
    if (owned_) lock_.Give_Back();
  }
  Timed_Hold(const Timed_Hold&) = delete;
  Timed_Hold& operator=(const Timed_Hold&) = delete;

  // Takes the lock unless the deadline passes first; true when taken.
  bool Take_By(std::int64_t deadline) {
    if (!owned_) owned_ = lock_.Take_By(deadline);
    return owned_;
  }

 private:
  Timed_Lock& lock_;
  bool owned_ = false;
};
