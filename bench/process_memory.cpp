#include "bench/process_memory.h"

#include <cstdio>
#include <cstring>

#include <malloc.h>

namespace {

constexpr std::size_t Kibibyte = 1024;

// A "Name:   value kB" line of /proc/self/status, in bytes; 0 when absent.
std::size_t Status_Bytes(const char* name) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  std::size_t kibibytes = 0;
  const std::size_t name_length = std::strlen(name);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, name, name_length) == 0 && line[name_length] == ':') {
      std::sscanf(line + name_length + 1, "%zu", &kibibytes);
      break;
    }
  }
  std::fclose(status);
  return kibibytes * Kibibyte;
}

}  // namespace

// Writing 5 to clear_refs sets the high-water mark to the resident size.
bool Reset_Peak_Resident() {
  std::FILE* clear_refs = std::fopen("/proc/self/clear_refs", "w");
  if (clear_refs == nullptr) return false;
  const bool written = std::fputs("5", clear_refs) >= 0;
  return std::fclose(clear_refs) == 0 && written;
}

std::size_t Peak_Resident_Bytes() { return Status_Bytes("VmHWM"); }

std::size_t Heap_Bytes_In_Use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
