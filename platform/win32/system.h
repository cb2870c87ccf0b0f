// The Windows side of platform.h's types. No system header comes in here:
// the locks hold the system's lock words as plain pointers, which lock.cpp
// checks against the system's own types.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

// The terminal binds the exports by their plain names and calls them with
// the standard calling convention of 32-bit Windows.
#define ORVANTA_EXPORT extern "C" __declspec(dllexport)
#define ORVANTA_CALL __stdcall

// A slim reader/writer lock, taken exclusively. Its word is zero when the
// lock is free, so a lock exists from load and owns nothing: no call makes
// it and none releases it, and a module loaded again starts with fresh ones.
// (The standard mutex of this toolchain makes its real lock, with the heap,
// on first use and never frees it.)
struct Lock {
  void* word = nullptr;
  void lock();
  void unlock();
};
using Lock_Hold = std::lock_guard<Lock>;

// A lock that a caller with a deadline can give up waiting for. The slim lock
// has no timed wait, so this is a flag that a slim lock guards, with a
// condition variable that wakes a waiter when the flag is cleared. All three
// are zero when the lock is free.
struct Timed_Lock {
  void* guard = nullptr;
  void* released = nullptr;
  bool held = false;

  void lock();
  void unlock();
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
    return Take_Within(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
  }
  // Takes the lock unless ms milliseconds pass first; true when taken.
  bool Take_Within(std::int64_t ms);
};
using Timed_Hold = std::unique_lock<Timed_Lock>;
