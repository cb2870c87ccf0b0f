/*
 * Measures this process's descriptors, threads, memory and processor time through /proc and the C
 * library, and runs another program to its end. A measure whose source cannot be read comes back
 * as 0. Run_Program blocks until the child has ended and gives its exit code, or -1 when there is
 * none to give.
 */
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "process.h"

extern char** environ;

namespace {

// Entries of a folder of /proc, less "." and "..".
std::size_t Count_Entries(const char* folder) {
  DIR* listing = opendir(folder);
  if (listing == nullptr) return 0;
  std::size_t count = 0;
  // The listing is this call's own, and readdir is safe on a stream that no
  // other thread reads.
  while (const dirent* entry = readdir(listing)) {  // NOLINT(concurrency-mt-unsafe)
    // Entries in the folders read here are named by numbers, so a leading dot marks just "." and
    // "..".
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(listing);
  // The listing's own descriptor was open while it was counted.
  return count;
}

}  // namespace

std::size_t Process_Handle_Count() {
  const std::size_t listed = Count_Entries("/proc/self/fd");
  // With descriptors 0, 1 and 2 open, 4 entries are listed and 3 returned. The test keeps the 0 of
  // an unreadable folder from wrapping round to a huge count.
  return listed > 0 ? listed - 1 : 0;
}

std::size_t Process_Thread_Count() { return Count_Entries("/proc/self/task"); }

std::size_t Process_Heap_Bytes() { return mallinfo2().uordblks; }

std::size_t Process_Resident_Bytes() {
  // Hands free heap pages back to the system first, so that memory malloc merely keeps for later
  // weighs less in the figure.
  malloc_trim(0);
  unsigned long total_pages = 0;
  unsigned long resident_pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  const int read = std::fscanf(statm, "%lu %lu", &total_pages, &resident_pages);
  std::fclose(statm);
  if (read != 2) return 0;
  // statm counts in pages: 1000 resident pages of 4096 bytes give 4096000.
  return static_cast<std::size_t>(resident_pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::int64_t Process_Cpu_Ms() {
  timespec used{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 0;
  // Fractions of a millisecond are cut off: 2 s and 345678901 ns give 2345.
  return static_cast<std::int64_t>(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

int Run_Program(const char* file, const std::vector<std::string>& arguments,
                const char* output_file) {
  // The first argument is by convention the program itself. The array borrows the callers'
  // strings, which outlive the spawn, and the null added last marks its end.
  std::vector<char*> argv{const_cast<char*>(file)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  pid_t child = 0;
  // Without an output file the child writes to this process's own standard output.
  const bool spawned = (output_file == nullptr || posix_spawn_file_actions_addopen(
                                                      &actions, STDOUT_FILENO, output_file,
                                                      O_WRONLY | O_CREAT | O_TRUNC, 0644) == 0) &&
                       posix_spawn(&child, file, &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return -1;
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so it is taken up again.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal has no exit code; real ones run from 0 to 255, so -1 cannot be
  // mistaken for one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
