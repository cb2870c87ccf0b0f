#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "server/system/process.h"
#include "server/system/win32_text.h"

namespace {

// The most bytes of one write to standard output.
constexpr std::size_t Write_Chunk = std::size_t{64} * 1024;
// How long a console's close holds its handler. Windows ends the process
// itself 5 s after the close; main returning ends it sooner, once the server
// has stopped and its recording is whole.
constexpr DWORD Close_Hold_Ms = 10000;

std::mutex Stop_Lock;
std::function<void()> Stop;  // empty once called or ended

void Call_Stop() {
  std::lock_guard<std::mutex> guard(Stop_Lock);
  std::function<void()> stop;
  stop.swap(Stop);
  // Called under the lock, so End_Stop_Requests cannot return meanwhile.
  if (stop) stop();
}

// Runs on a thread the system starts for each console event.
BOOL WINAPI On_Console_Event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      Call_Stop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Returning would end the process at once, its last entry perhaps half
      // written.
      Call_Stop();
      Sleep(Close_Hold_Ms);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

std::vector<std::string> Program_Arguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int at = 0; at < count; ++at) arguments.push_back(Utf8_Text(wide.get()[at]));
  return arguments;
}

// Windows has no such signals: such a write fails with an error by itself.
void Ignore_Write_Signals() {}

void Watch_Stop_Requests(std::function<void()> stop) {
  {
    std::lock_guard<std::mutex> guard(Stop_Lock);
    Stop = std::move(stop);
  }
  SetConsoleCtrlHandler(On_Console_Event, TRUE);
}

void End_Stop_Requests() {
  std::lock_guard<std::mutex> guard(Stop_Lock);
  Stop = nullptr;
}

long Process_Id() { return static_cast<long>(::GetCurrentProcessId()); }

bool Reuse_Listening_Address() { return false; }

// Windows cannot wait for room on a pipe: the write blocks, and the log's
// stop gives up on a writer that does not return.
std::ptrdiff_t Write_Output(const char* data, std::size_t size, int /*wait_ms*/) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return -1;
  DWORD count = 0;
  if (WriteFile(out, data, static_cast<DWORD>(std::min(Write_Chunk, size)), &count, nullptr) == 0 ||
      count == 0) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(count);
}
