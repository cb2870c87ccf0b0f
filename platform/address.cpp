// Resolve_Ipv4 of platform.h: the dotted-address check and the course of a
// name lookup, written once over each system's lookup primitives
// (<system>/net.cpp) and the shared wait.
#include <cstring>

#include "platform/shared.h"

namespace {

// Reads host as four decimal numbers of 0 to 255 without leading zeros,
// joined by dots (the form inet_pton takes), into an address in network byte
// order; false for any other text.
bool Read_Dotted(const char* host, std::uint32_t* address) {
  unsigned char parts[4] = {};
  int part = 0;
  int digits = 0;
  for (const char* c = host;; ++c) {
    if (*c >= '0' && *c <= '9') {
      if (digits > 0 && parts[part] == 0) return false;  // a leading zero
      const int value = parts[part] * 10 + (*c - '0');
      if (value > 255) return false;
      parts[part] = static_cast<unsigned char>(value);
      ++digits;
    } else if ((*c == '.' || *c == '\0') && digits > 0) {
      if (*c == '\0') break;
      if (++part == 4) return false;
      digits = 0;
    } else {
      return false;
    }
  }
  if (part != 3) return false;
  // The bytes in order are the address in network byte order.
  std::memcpy(address, parts, sizeof parts);
  return true;
}

// Waits until the lookup has ended (and Lookup_Delay_Ms has passed since it
// started), the stop signal is raised or the deadline passes; true when it
// ended in time.
bool Wait_For_Lookup(Lookup& lookup, Deadline deadline) {
  const Deadline earliest = Deadline_In(Lookup_Delay_Ms);
  if (!Lookup_Finished(lookup) && Wait_For(Lookup_Target(lookup), deadline) != Io_Done) {
    return false;
  }
  if (Deadline_Passed(earliest)) return true;
  return Pause_Until(Earlier_Deadline(earliest, deadline)) && Deadline_Passed(earliest);
}

}  // namespace

bool Resolve_Ipv4(const char* host, std::uint32_t* address, Deadline deadline) {
  if (Read_Dotted(host, address)) return true;
  Lookup* lookup = Start_Lookup(host);
  if (lookup == nullptr) return false;
  if (!Wait_For_Lookup(*lookup, deadline)) {
    // Given up: a lookup still running that cannot be cancelled is left to
    // the system, block and all.
    if (Lookup_Finished(*lookup) || Cancel_Lookup(*lookup)) Free_Lookup(lookup);
    return false;
  }
  const bool found = Lookup_Answer(*lookup, address);
  Free_Lookup(lookup);
  return found;
}
