// What the data sources ask of the system's files: appending a recording's
// entry whole, reading a data file that may have been swapped for something
// else, and the facts that tell a changed file. Paths are the standard
// library's, made from UTF-8 texts with std::filesystem::u8path, so a folder
// of any name works on every system. files_posix.cpp and files_win32.cpp
// implement it; the build picks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// Whether path can be opened for appending, making it when missing; false
// with the system's reason in reason.
bool Can_Append(const std::filesystem::path& path, std::string* reason);

// Writes text at the end of path, or leaves the file as it was: a write that
// fails part-way is cut back off, so a full disk never leaves half an entry.
// False with the system's reason in reason.
bool Append_Whole(const std::filesystem::path& path, const std::string& text, std::string* reason);

enum class File_Read {
  Read,         // contents and size hold the file, or size alone past the limit
  Not_Regular,  // a directory, a device or a pipe: not served
  Failed,       // the system's reason in why
};

// Reads the regular file at path whole, or only its size when that is over
// limit bytes. The file is opened without waiting and checked once open, so
// one swapped for a pipe cannot hold the caller.
File_Read Read_Regular_File(const std::filesystem::path& path, std::size_t limit,
                            std::string* contents, std::uintmax_t* size, std::string* why);

// The kind, size and times of what path names, as " <number>..." (or " " and
// the system's reason when it cannot say): a text that changes when the file
// is written, replaced or made unreadable.
std::string File_Facts(const std::filesystem::path& path);
