/*
 * Takes fresh readings of this process's resident memory, threads and open descriptors from /proc,
 * with 0 standing for a reading that could not be taken.
 */
#include "process_probe.h"

#include <cstdio>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

namespace {

// Entries of a folder, less "." and "..".
std::size_t Count_Entries(const char* folder) {
  DIR* listing = opendir(folder);
  if (listing == nullptr) return 0;
  std::size_t count = 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(listing);
  return count;
}

}  // namespace

std::size_t Resident_Bytes() {
  // Without this, freed memory that malloc still holds would count as resident.
  malloc_trim(0);
  unsigned long total_pages = 0;
  unsigned long resident_pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  const int read = std::fscanf(statm, "%lu %lu", &total_pages, &resident_pages);
  std::fclose(statm);
  // The resident size is the second field, so both must have been read.
  if (read != 2) return 0;
  return static_cast<std::size_t>(resident_pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The kernel lists one entry per thread, the calling one included, so a process with a single
// thread gives 1.
std::size_t Thread_Count() { return Count_Entries("/proc/self/task"); }

// The listing's own descriptor is open while it is read: it is not counted.
std::size_t Open_Descriptor_Count() {
  const std::size_t entries = Count_Entries("/proc/self/fd");
  // The count is unsigned: taking 1 from the 0 of a folder that would not open would wrap round.
  return entries > 0 ? entries - 1 : 0;
}
