/*
 * Supplies wall-clock seconds and a millisecond count unaffected by clock changes.
 */
#include <windows.h>

#include <ctime>

#include "platform.h"

std::int64_t Epoch_Seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::int64_t Monotonic_Ms() { return static_cast<std::int64_t>(GetTickCount64()); }
