// The POSIX side of platform.h's types.
#pragma once

#include <mutex>

// Marks the definition of an export that orvanta.h declares: with C
// linkage, so a definition whose types differ from the declaration's does
// not compile.
#define ORVANTA_EXPORT extern "C" __attribute__((visibility("default")))

// glibc's mutexes are constant-initialised and own nothing until used, so the
// standard ones serve: a lock exists from load and needs no release.
using Lock = std::mutex;
using Lock_Hold = std::lock_guard<std::mutex>;

// A lock that a caller with a deadline can give up waiting for: a plain one,
// tried in slices (see lock.cpp).
using Timed_Lock = std::mutex;

// Holds a Timed_Lock until the end of its scope: taken at once, or with
// std::defer_lock later by Take_By. A std::unique_lock that cannot be moved,
// as no lock or hold can on either system.
class Timed_Hold : public std::unique_lock<std::mutex> {
 public:
  using std::unique_lock<std::mutex>::unique_lock;
  Timed_Hold(const Timed_Hold&) = delete;
  Timed_Hold& operator=(const Timed_Hold&) = delete;
};
