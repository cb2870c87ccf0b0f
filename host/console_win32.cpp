#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <initializer_list>

#include "host/console.h"
#include "host/wide_text.h"

namespace {

HANDLE Stream_Handle(Console_Stream stream) {
  return GetStdHandle(stream == Console_Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console window, not a file or a pipe: only a console has a mode.
bool Is_Console(HANDLE handle, DWORD* mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, mode) != 0;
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

// main() is handed the arguments in the system's code page, which cannot hold
// every character: they are read again, whole, in UTF-16.
std::vector<std::string> Program_Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int at = 0; at < count; ++at) {
    const std::u16string text(reinterpret_cast<const char16_t*>(wide[at]));
    arguments.push_back(To_Utf8(text));
  }
  LocalFree(wide);
  return arguments;
}
