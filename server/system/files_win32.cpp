#include <windows.h>

#include <algorithm>
#include <memory>

#include "server/system/files.h"
#include "server/system/win32_text.h"

namespace {

// The most bytes one ReadFile or WriteFile call is asked for: the calls take
// a 32-bit count.
constexpr std::size_t File_Chunk = std::size_t{1} << 30;

struct Handle_Closer {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Open_File = std::unique_ptr<void, Handle_Closer>;

// Opens path for appending, made when missing. Others may read and write it
// meanwhile, as on POSIX: a reader of the recording never stops the server.
HANDLE Open_For_Append(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Writes all of text at the file's end; false with the reason, and what was
// written in done, when a write fails.
bool Write_At_End(HANDLE file, const std::string& text, std::size_t* done, std::string* reason) {
  while (*done < text.size()) {
    const DWORD asked = static_cast<DWORD>(std::min(File_Chunk, text.size() - *done));
    DWORD count = 0;
    if (WriteFile(file, text.data() + *done, asked, &count, nullptr) == 0 || count == 0) {
      *reason =
          count == 0 && GetLastError() == ERROR_SUCCESS ? "nothing written" : Last_Error_Text();
      return false;
    }
    *done += count;
  }
  return true;
}

}  // namespace

bool Can_Append(const std::filesystem::path& path, std::string* reason) {
  const HANDLE file = Open_For_Append(path);
  if (file == INVALID_HANDLE_VALUE) {
    *reason = Last_Error_Text();
    return false;
  }
  CloseHandle(file);
  return true;
}

bool Append_Whole(const std::filesystem::path& path, const std::string& text, std::string* reason) {
  const HANDLE file = Open_For_Append(path);
  if (file == INVALID_HANDLE_VALUE) {
    *reason = Last_Error_Text();
    return false;
  }
  const Open_File closer(file);
  // The end is found once, under the caller's lock, so the cut below knows
  // where the entry began.
  LARGE_INTEGER before{};
  if (SetFilePointerEx(file, LARGE_INTEGER{}, &before, FILE_END) == 0) {
    *reason = Last_Error_Text();
    return false;
  }
  std::size_t done = 0;
  if (Write_At_End(file, text, &done, reason)) return true;
  if (done != 0 &&
      (SetFilePointerEx(file, before, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(file) == 0)) {
    *reason += " (and the cut-off entry could not be removed: " + Last_Error_Text() + ")";
  }
  return false;
}

File_Read Read_Regular_File(const std::filesystem::path& path, std::size_t limit,
                            std::string* contents, std::uintmax_t* size, std::string* why) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *why = Last_Error_Text();
    return File_Read::Failed;
  }
  const Open_File closer(file);
  BY_HANDLE_FILE_INFORMATION facts{};
  if (GetFileType(file) != FILE_TYPE_DISK) return File_Read::Not_Regular;
  if (GetFileInformationByHandle(file, &facts) == 0) {
    *why = Last_Error_Text();
    return File_Read::Failed;
  }
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return File_Read::Not_Regular;
  *size = (std::uintmax_t{facts.nFileSizeHigh} << 32) | facts.nFileSizeLow;
  if (*size > limit) return File_Read::Read;
  contents->resize(static_cast<std::size_t>(*size));
  std::size_t done = 0;
  while (done < contents->size()) {
    const DWORD asked = static_cast<DWORD>(std::min(File_Chunk, contents->size() - done));
    DWORD count = 0;
    if (ReadFile(file, &(*contents)[done], asked, &count, nullptr) == 0) {
      *why = Last_Error_Text();
      return File_Read::Failed;
    }
    if (count == 0) break;
    done += count;
  }
  contents->resize(done);
  return File_Read::Read;
}

std::string File_Facts(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts) == 0) {
    return " " + Last_Error_Text();
  }
  std::string text;
  for (const DWORD value :
       {facts.dwFileAttributes, facts.nFileSizeHigh, facts.nFileSizeLow,
        facts.ftCreationTime.dwHighDateTime, facts.ftCreationTime.dwLowDateTime,
        facts.ftLastWriteTime.dwHighDateTime, facts.ftLastWriteTime.dwLowDateTime}) {
    text += " " + std::to_string(value);
  }
  return text;
}
