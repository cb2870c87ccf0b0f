// windows.h first: the other system headers rely on its types.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "process.h"

namespace {

// Room for this many handle entries of the whole system at first; the list
// grows until the system's table fits.
constexpr std::size_t First_Handle_Room = 4096;
// The query's answer when the buffer is too small; Listed_Handles then enlarges it and asks again.
constexpr NTSTATUS Length_Mismatch = static_cast<NTSTATUS>(0xC0000004);

using Query_System = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, void*, ULONG, ULONG*);

// Handles of this process in the system's handle table.
std::size_t Listed_Handles() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  // Through the generic function type, which converts to any other.
  const auto query = reinterpret_cast<Query_System>(
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
  if (query == nullptr) return 0;
  std::vector<unsigned char> table(sizeof(SYSTEM_HANDLE_INFORMATION) +
                                   First_Handle_Room * sizeof(SYSTEM_HANDLE_ENTRY));
  NTSTATUS status = 0;
  for (;;) {
    ULONG needed = 0;
    status =
        query(SystemHandleInformation, table.data(), static_cast<ULONG>(table.size()), &needed);
    if (status != Length_Mismatch) break;
    // The buffer grows on every round, whatever size is reported: 100000 bytes become 250000 if
    // that much is needed, but 200000 if needed is 0. The system's table may grow between two
    // calls, so one retry need not be enough.
    table.resize(needed > table.size() ? needed : table.size() * 2);
  }
  if (status < 0) return 0;
  const auto* listing = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(table.data());
  const ULONG self = GetCurrentProcessId();
  std::size_t count = 0;
  for (ULONG i = 0; i < listing->Count; ++i) {
    // The listing covers every process, so entries are matched by owner.
    if (listing->Handle[i].OwnerPid == self) ++count;
  }
  return count;
}

// UTF-8 text as the system's UTF-16.
std::wstring Wide(const char* text) {
  // With -1 the size includes the terminating NUL: "abc" gives 4, the conversion fills 4 and the
  // last resize leaves 3. A size of 0 means failure.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], size);
  wide.resize(static_cast<std::size_t>(size) - 1);
  return wide;
}

}  // namespace

std::size_t Process_Handle_Count() {
  DWORD count = 0;
  // Wine answers GetProcessHandleCount with 0; its handle table is complete.
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
  return Listed_Handles();
}

std::size_t Process_Thread_Count() {
  // A thread snapshot covers the whole system whatever process id is passed, hence the owner check
  // in the loop.
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  std::size_t count = 0;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

std::size_t Process_Heap_Bytes() {
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr));
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  std::size_t bytes = 0;
  for (HANDLE heap : heaps) {
    // The lock keeps other threads from changing the heap between two steps of the walk. A heap
    // that cannot be locked adds nothing to the sum.
    if (!HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
      // Free and uncommitted ranges are walked too, but not counted.
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) bytes += entry.cbData;
    }
    HeapUnlock(heap);
  }
  return bytes;
}

std::size_t Process_Resident_Bytes() {
  // The heaps give back what they can, as the C library's trim does.
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr));
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  // Done before the reading, so that free memory the heaps can decommit has left the working set.
  for (HANDLE heap : heaps) HeapCompact(heap, 0);
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

std::int64_t Process_Cpu_Ms() {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  // Each time counts 100-nanosecond units in two 32-bit halves.
  const auto units = [](const FILETIME& time) {
    return (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  // Ten thousand units make a millisecond. Adding before dividing keeps the fractions: 6000 and
  // 6000 units give 1, where each alone would give 0.
  return (units(kernel) + units(user)) / 10000;
}

// Blocks until the program ends, with no time limit. Returns its exit code, or -1 when the output
// file, the start or the wait fails; an exit code of 0xFFFFFFFF also reads as -1.
int Run_Program(const char* file, const std::vector<std::string>& arguments,
                const char* output_file) {
  // The command line the child parses: the file and each argument, quoted.
  std::wstring command = L"\"" + Wide(file) + L"\"";
  for (const std::string& argument : arguments) command += L" \"" + Wide(argument.c_str()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE output = INVALID_HANDLE_VALUE;
  if (output_file != nullptr) {
    // TRUE makes the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    output = CreateFileW(Wide(output_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return -1;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The flag replaces all three standard handles, so input and error are passed on as well.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION child{};
  const BOOL inherit = output_file != nullptr ? TRUE : FALSE;
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, inherit, 0, nullptr,
                                      nullptr, &startup, &child);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (!started) return -1;
  CloseHandle(child.hThread);
  DWORD status = 0;
  const bool ended = WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  return ended ? static_cast<int>(status) : -1;
}
