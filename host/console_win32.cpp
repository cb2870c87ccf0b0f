#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <initializer_list>
#include <memory>

#include "host/console.h"

namespace {

HANDLE Stream_Handle(Console_Stream stream) {
  return GetStdHandle(stream == Console_Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console window, not a file or a pipe: only a console has a mode.
bool Is_Console(HANDLE handle, DWORD* mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, mode) != 0;
}

std::string Utf8_Text(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(size - 1));
  return utf8;
}

}  // namespace

bool Is_Terminal(Console_Stream stream) {
  DWORD mode = 0;
  return Is_Console(Stream_Handle(stream), &mode);
}

// A console obeys the escape sequences only once asked to; consoles older than
// Windows 10 refuse, and the host then writes plain lines.
bool Prepare_Terminal() {
  for (const Console_Stream stream : {Console_Stream::Output, Console_Stream::Error}) {
    const HANDLE handle = Stream_Handle(stream);
    DWORD mode = 0;
    if (!Is_Console(handle, &mode)) continue;
    if (SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return false;
  }
  return true;
}

// The window's width, not the buffer's: the buffer may be far wider than what
// shows, and a row that long would run out of sight.
int Console_Width() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Stream_Handle(Console_Stream::Output), &info) == 0) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

// The C runtime's text mode would write each line feed as CR LF.
void Use_Binary_Output() { _setmode(_fileno(stdout), _O_BINARY); }

// A write to a closed pipe here fails and raises nothing.
void Ignore_Closed_Output() {}

std::vector<std::string> Program_Arguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int at = 0; at < count; ++at) arguments.push_back(Utf8_Text(wide.get()[at]));
  return arguments;
}
