// The facts reader over any bytes, and against its definition over files
// laid out as our builds lay theirs out. Any bytes: it reads only within them
// (the block is exactly their size), names a platform exactly when it knows
// the format, and every field it gives is printable. A file written with a
// facts text, in each layout: it reads that text back, up to its first NUL,
// or nothing when the text is longer than a facts text may be.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "host/module_facts.h"
#include "tests/support/module_files.h"

namespace {

bool Printable(const std::string& field) {
  for (char c : field) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

Module_Facts Read(const unsigned char* data, std::size_t size) {
  const std::unique_ptr<unsigned char[]> file(new unsigned char[size]);
  if (size > 0) std::memcpy(file.get(), data, size);
  return Read_Module_Facts(file.get(), size);
}

// Each layout the builds write, chosen by the input's first byte.
Module_File Written(unsigned char layout, const std::string& text) {
  switch (layout % 5) {
    case 0:
      return Elf_Module_File(true, Elf_X86_64, text);
    case 1:
      return Elf_Module_File(false, Elf_386, text);
    case 2:
      return Elf_Module_File(true, Elf_X86_64, text, 8);
    case 3:
      return Pe_Module_File(false, Pe_I386, text);
    default:
      return Pe_Module_File(true, Pe_Amd64, text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Module_Facts facts = Read(data, size);
  FUZZ_REQUIRE((facts.format == Module_Format::Unknown) == facts.platform.empty());
  FUZZ_REQUIRE(facts.format != Module_Format::Unknown || facts.text.empty());
  FUZZ_REQUIRE(facts.text.size() <= Facts_Text_Limit);
  FUZZ_REQUIRE(facts.text.find('\0') == std::string::npos);
  for (const std::string* field : {&facts.build, &facts.version, &facts.http, &facts.stream}) {
    FUZZ_REQUIRE(Printable(*field));
  }

  if (size == 0) return 0;
  // Past the limit, and within what a version resource's 16-bit lengths hold.
  const std::size_t text_size = std::min(size - 1, 2 * Facts_Text_Limit);
  const std::string text(reinterpret_cast<const char*>(data + 1), text_size);
  const std::string expected = text.substr(0, text.find('\0'));
  const Module_File file = Written(data[0], text);
  const Module_Facts back = Read(file.bytes.data(), file.bytes.size());
  FUZZ_REQUIRE(back.text == (expected.size() <= Facts_Text_Limit ? expected : ""));
  return 0;
}
