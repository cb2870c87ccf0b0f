/*
 * Loads a module file whole into memory and hands the bytes to Read_Module_Facts. Read_File_Facts
 * does this for the other two entry points, which differ in how they treat failure:
 * Read_Command_Facts reports it and returns an exit code, while Module_Server drops the reason and
 * returns an empty string.
 */
#include "host/module_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/console_lines.h"
#include "host/exit_status.h"

namespace {

// Reads a whole file of at most Module_File_Limit bytes; false with the reason
// in error when it cannot.
bool Read_Module_File(const std::string& path, std::vector<unsigned char>* bytes,
                      std::string* error) {
  // With an error_code these filesystem calls report failure through it instead of throwing.
  std::error_code code;
  const std::filesystem::path file(path);
  if (!std::filesystem::is_regular_file(file, code)) {
    *error = std::filesystem::exists(file, code) ? "not a file" : "no such file";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(file, code);
  // Must come before the size test: a failed file_size returns the largest uintmax_t, which would
  // be reported as a file too large.
  if (code) {
    *error = "cannot read it";
    return false;
  }
  // Checked before the buffer is allocated; a file of exactly 256 MiB still passes.
  if (size > Module_File_Limit) {
    *error = "it is larger than " + std::to_string(Module_File_Limit >> 20) +
             " MiB, more than any module";
    return false;
  }
  bytes->assign(static_cast<std::size_t>(size), 0);
  std::ifstream input(file, std::ios::binary);
  input.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // Catches a failed open as well as a file that shrank after it was measured; an empty file
  // passes with no bytes.
  if (!input || input.gcount() != static_cast<std::streamsize>(bytes->size())) {
    *error = "cannot read it";
    return false;
  }
  return true;
}

}  // namespace

bool Read_File_Facts(const std::string& path, Module_Facts* facts, std::string* error) {
  std::vector<unsigned char> bytes;
  if (!Read_Module_File(path, &bytes, error)) return false;
  *facts = Read_Module_Facts(bytes.data(), bytes.size());
  return true;
}

int Read_Command_Facts(const std::string& path, Module_Facts* facts) {
  std::string error;
  if (!Read_File_Facts(path, facts, &error)) {
    Report("cannot read " + path + ": " + error);
    return Exit_Not_Loadable;
  }
  return Exit_Done;
}

std::string Module_Server(const std::string& path, Build_Kind kind) {
  Module_Facts facts;
  std::string ignored;
  if (!Read_File_Facts(path, &facts, &ignored)) return "";
  return kind == Build_Kind::Request ? facts.http : facts.stream;
}
