// What a module or program file says it is, read from its bytes without
// loading it: the system and processor it is for, from its headers, and the
// facts text its build wrote into it (the version resource of a Windows file,
// the ELF note of a Linux one). Pure: the caller reads the file.
#pragma once

#include <cstddef>
#include <string>

enum class Module_Format { Unknown, Pe, Elf };

struct Module_Facts {
  Module_Format format = Module_Format::Unknown;
  // As Build_Platform names it ("windows-x86", "linux-x86_64"), or
  // "windows-machine-0x1c4", "linux-machine-183" for another processor;
  // empty when the format is unknown.
  std::string platform;
  // The facts text as the file holds it, "build=request;version=1.0.0;...";
  // empty when it holds none.
  std::string text;
  // Its fields, each cut to printable ASCII; empty when not given.
  std::string build;
  std::string version;
  std::string http;
  std::string stream;
};

// The largest file the host reads for its facts: far above any module's
// size, and memory a host can spare.
constexpr std::size_t Module_File_Limit = std::size_t{256} << 20;
// The longest facts text taken; a longer one is not ours.
constexpr std::size_t Facts_Text_Limit = 4096;
// The most ELF notes looked at in one file, so that a file of many note
// segments, each over the whole file, is read in bounded time.
constexpr int Note_Walk_Limit = 4096;

// Reads a PE (32- or 64-bit) or a little-endian ELF (32- or 64-bit) file's
// platform and facts. Every offset and size is checked against length.
Module_Facts Read_Module_Facts(const unsigned char* bytes, std::size_t length);

// Reads the fields of a facts text into facts: keys in any order, unknown
// keys ignored.
void Read_Facts_Text(const std::string& text, Module_Facts* facts);

// Whether the file carries the facts every build since 1.0.0 writes.
bool Has_Build_Facts(const Module_Facts& facts);
