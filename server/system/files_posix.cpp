/*
 * Does the file work with POSIX calls; each function opens or examines the path afresh and keeps
 * nothing between calls. Failures come back as errno's text. Append_Whole and Read_Regular_File
 * take their facts from the open descriptor, not the path, so what they check is what they write
 * or read.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "server/system/files.h"

namespace {

std::string Reason_Of(int code) { return std::generic_category().message(code); }

int Open_For_Append(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// Closes a descriptor on every way out.
struct Descriptor_Closer {
  // unique_ptr needs a pointer, so the descriptor sits in a heap int that is freed here too.
  void operator()(const int* file) const {
    ::close(*file);
    delete file;
  }
};
using Open_File = std::unique_ptr<int, Descriptor_Closer>;

}  // namespace

bool Can_Append(const std::filesystem::path& path, std::string* reason) {
  // A missing file is made and stays behind, empty.
  const int file = Open_For_Append(path);
  if (file < 0) {
    *reason = Reason_Of(errno);
    return false;
  }
  ::close(file);
  return true;
}

bool Append_Whole(const std::filesystem::path& path, const std::string& text, std::string* reason) {
  const int file = Open_For_Append(path);
  if (file < 0) {
    *reason = Reason_Of(errno);
    return false;
  }
  const Open_File closer(new int(file));
  // The length to go back to: with 100 bytes there and 12 of 30 written when the disk fills, the
  // file is cut from 112 to 100. Another writer's entry added meanwhile would be cut too, so
  // appends must come one at a time.
  struct stat before {};
  bool written = ::fstat(file, &before) == 0;
  if (!written) *reason = Reason_Of(errno);
  std::size_t done = 0;
  while (written && done < text.size()) {
    const ssize_t count = ::write(file, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      *reason = count < 0 ? Reason_Of(errno) : "nothing written";
      written = false;
    } else {
      done += static_cast<std::size_t>(count);
    }
  }
  if (!written && done != 0 && ::ftruncate(file, before.st_size) != 0) {
    *reason += " (and the cut-off entry could not be removed: " + Reason_Of(errno) + ")";
  }
  return written;
}

File_Read Read_Regular_File(const std::filesystem::path& path, std::size_t limit,
                            std::string* contents, std::uintmax_t* size, std::string* why) {
  // Without O_NONBLOCK, opening a pipe that has no writer would wait for one.
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file < 0) {
    *why = Reason_Of(errno);
    return File_Read::Failed;
  }
  const Open_File closer(new int(file));
  struct stat facts {};
  if (::fstat(file, &facts) != 0) {
    *why = Reason_Of(errno);
    return File_Read::Failed;
  }
  if (!S_ISREG(facts.st_mode)) return File_Read::Not_Regular;
  *size = static_cast<std::uintmax_t>(facts.st_size);
  // A file of exactly limit bytes is still read; past it contents is left as it was.
  if (*size > limit) return File_Read::Read;
  contents->resize(static_cast<std::size_t>(*size));
  std::size_t done = 0;
  while (done < contents->size()) {
    const ssize_t count = ::read(file, &(*contents)[done], contents->size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      *why = Reason_Of(errno);
      return File_Read::Failed;
    }
    // The file shrank since fstat: contents is trimmed to what came, while size keeps the earlier
    // figure.
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  contents->resize(done);
  return File_Read::Read;
}

std::string File_Facts(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return " " + Reason_Of(errno);
  std::string facts;
  // The change time moves even when a program sets the modification time back.
  for (const long long value :
       {static_cast<long long>(status.st_mode), static_cast<long long>(status.st_size),
        static_cast<long long>(status.st_mtim.tv_sec),
        static_cast<long long>(status.st_mtim.tv_nsec),
        static_cast<long long>(status.st_ctim.tv_sec),
        static_cast<long long>(status.st_ctim.tv_nsec)}) {
    facts += " " + std::to_string(value);
  }
  return facts;
}
