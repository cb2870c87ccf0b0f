/*
 * Turns the system's UTF-16 into UTF-8, and the last failed call's error code into readable text.
 */
#include "server/system/win32_text.h"

#include <windows.h>

#include <memory>

std::string Utf8_Text(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size counts the closing zero: "AB" gives 3, trimmed to 2 below; 0 means failure and 1 an
  // empty text.
  if (size <= 1) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(size - 1));
  return utf8;
}

std::string Last_Error_Text() {
  // Read first, since later calls may replace the code.
  const DWORD code = GetLastError();
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // FormatMessageW allocated the buffer, which LocalFree must release.
  const std::unique_ptr<wchar_t, decltype(&LocalFree)> freer(message, &LocalFree);
  std::string text = length == 0 ? "error " + std::to_string(code) : Utf8_Text(message);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}
