// The POSIX side of platform.h's types.
#pragma once

#include <mutex>

#define ORVANTA_EXPORT extern "C" __attribute__((visibility("default")))
#define ORVANTA_CALL

// glibc's mutexes are constant-initialised and own nothing until used, so the
// standard ones serve: a lock exists from load and needs no release.
using Lock = std::mutex;
using Lock_Hold = std::lock_guard<std::mutex>;

// A lock that a caller with a deadline can give up waiting for: a plain one,
// tried in slices (see lock.cpp).
using Timed_Lock = std::mutex;
using Timed_Hold = std::unique_lock<std::mutex>;
