// The reading of a module file's facts, over the module files of
// tests/support/module_files.h, whole, spoiled and cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/module_facts.h"
#include "tests/programs/host/module_bytes.h"
#include "tests/support/module_files.h"

namespace {

TEST(ModuleFacts, EachLayoutGivesItsPlatformAndFacts) {
  struct Case {
    Module_File file;
    Module_Format format;
    std::string platform;
    std::string text;
  };
  // A machine without a name of its own is given by number, in decimal for ELF and in hex for PE.
  // A file without facts keeps its format and platform. The last four have too little to be either
  // format: the opening bytes alone are not enough, and text that looks like facts does not count
  // without a module around it.
  const Case cases[] = {
      {Elf_Module_File(true, Elf_X86_64, Facts), Module_Format::Elf, "linux-x86_64", Facts},
      {Elf_Module_File(false, Elf_386, Facts), Module_Format::Elf, "linux-x86", Facts},
      {Elf_Module_File(true, Elf_X86_64, Facts, 8), Module_Format::Elf, "linux-x86_64", Facts},
      {Elf_Module_File(true, 183, Facts), Module_Format::Elf, "linux-machine-183", Facts},
      {Elf_Module_File(true, Elf_X86_64, ""), Module_Format::Elf, "linux-x86_64", ""},
      {Pe_Module_File(false, Pe_I386, Facts), Module_Format::Pe, "windows-x86", Facts},
      {Pe_Module_File(true, Pe_Amd64, Facts), Module_Format::Pe, "windows-x86_64", Facts},
      {Pe_Module_File(false, 0x1c4, Facts), Module_Format::Pe, "windows-machine-0x1c4", Facts},
      {Pe_Module_File(true, Pe_Amd64, ""), Module_Format::Pe, "windows-x86_64", ""},
      {{{}}, Module_Format::Unknown, "", ""},
      {{{'M', 'Z'}}, Module_Format::Unknown, "", ""},
      {{{0x7f, 'E', 'L', 'F', 2, 1}}, Module_Format::Unknown, "", ""},
      {{{'b', 'u', 'i', 'l', 'd', '='}}, Module_Format::Unknown, "", ""},
  };
  for (const Case& c : cases) {
    const Module_Facts facts = Read(c.file.bytes);
    EXPECT_EQ(facts.format, c.format) << c.platform;
    EXPECT_EQ(facts.platform, c.platform);
    EXPECT_EQ(facts.text, c.text) << c.platform;
    EXPECT_EQ(Has_Build_Facts(facts), !c.text.empty()) << c.platform;
  }
}

// Each spoils one offset or size the reader follows: the reader must stop
// there, inside the file's bytes, with the platform its headers still give,
// and find the facts only where the way to them is whole.
TEST(ModuleFacts, ASpoiledFileIsReadWithinItsBytes) {
  using Spoil = std::function<void(Module_File&)>;
  // The pe member picks which whole file is built for the case before spoil changes it.
  struct Case {
    const char* name;
    bool pe;
    Spoil spoil;
    Module_Format format;
    std::string text;
  };
  // Writes a number at an offset from the start of one of the file's parts,
  // or of the file.
  const auto put = [](std::size_t Module_File::*part, std::size_t offset, std::uint64_t value,
                      int width) -> Spoil {
    // Captures by value, since the lambda runs long after put has returned. The part's place is
    // looked up only then, in the file being spoiled: for the tree and offset 0x1c, the number
    // goes 0x1c bytes past wherever that file's tree starts.
    return [=](Module_File& file) {
      Put_Number(file.bytes, (part != nullptr ? file.*part : 0) + offset, value, width);
    };
  };
  // PE32+: the count of data directories, then the resource directory's RVA.
  constexpr std::size_t directories = 108;
  // Past the 4-byte count and two 8-byte entries, this is 108 + 4 + 16 = 128. It is the third
  // entry, so the case that writes a count of 2 leaves it outside the directories.
  constexpr std::size_t resources = directories + 4 + 2 * 8;
  // Four cases still expect the facts: an overstated count of sections, language entries or
  // program headers, and an overstated size of the note segment. A reader that refused such a file
  // outright would fail them. A size of 2^64 - 1 also makes offset plus size wrap round to just
  // below the offset, so a bounds check that adds the two can be fooled. In a resource entry the
  // high bit marks a directory and the rest is an offset from the tree's start, so 0x80000000
  // leads back to the start.
  const Case cases[] = {
      {"PE header past the end", true, put(nullptr, 0x3c, 0xfffffff0, 4), Module_Format::Unknown,
       ""},
      {"65535 sections", true, put(nullptr, 0x80 + 6, 0xffff, 2), Module_Format::Pe, Facts},
      {"no resource directory", true, put(&Module_File::headers, directories, 2, 4),
       Module_Format::Pe, ""},
      {"resource tree outside every section", true,
       put(&Module_File::headers, resources, 0x9000, 4), Module_Format::Pe, ""},
      {"name directory is the type directory", true, put(&Module_File::tree, 0x1c, 0x80000000, 4),
       Module_Format::Pe, ""},
      {"name directory past the end", true, put(&Module_File::tree, 0x1c, 0x8fffffff, 4),
       Module_Format::Pe, ""},
      {"65535 language entries", true, put(&Module_File::tree, 0x38 + 14, 0xffff, 2),
       Module_Format::Pe, Facts},
      {"language entry names a directory", true, put(&Module_File::tree, 0x4c, 0x80000000, 4),
       Module_Format::Pe, ""},
      {"data outside every section", true, put(&Module_File::tree, 0x50, 0x7000, 4),
       Module_Format::Pe, ""},
      {"version resource of length 0", true, put(&Module_File::version, 0, 0, 2), Module_Format::Pe,
       ""},
      {"version resource longer than its data", true, put(&Module_File::version, 0, 0xffff, 2),
       Module_Format::Pe, ""},
      {"first child of length 0", true, put(&Module_File::version, 0x5c, 0, 2), Module_Format::Pe,
       ""},
      {"key without its NUL", true,
       [](Module_File& file) {
         // The length is the resource's first two bytes, low byte first: 0x5c and 0x01 would give
         // 0x15c. It is read before the loop, which starts at byte 6 and so leaves it intact.
         // Everything after that becomes 'x', so no zero is left to end the key and only the
         // resource's own length can stop the search.
         const std::size_t end =
             file.version + (file.bytes[file.version] | file.bytes[file.version + 1] << 8);
         for (std::size_t at = file.version + 6; at < end; ++at) file.bytes[at] = 'x';
       },
       Module_Format::Pe, ""},
      {"note owner of 4 GiB", false, put(&Module_File::notes, 0, 0xffffffff, 4), Module_Format::Elf,
       ""},
      {"note description of 4 GiB", false, put(&Module_File::notes, 4, 0xffffffff, 4),
       Module_Format::Elf, ""},
      {"note segment far past the end", false, put(&Module_File::headers, 8, 1ull << 63, 8),
       Module_Format::Elf, ""},
      {"note segment of 2^64 - 1 bytes", false, put(&Module_File::headers, 32, ~0ull, 8),
       Module_Format::Elf, Facts},
      {"65535 program headers", false, put(nullptr, 56, 0xffff, 2), Module_Format::Elf, Facts},
      {"program headers too small", false, put(nullptr, 54, 8, 2), Module_Format::Elf, ""},
      {"big-endian", false, put(nullptr, 5, 2, 1), Module_Format::Elf, ""},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so that one spoiled number never adds to another. Both are the
    // 64-bit layouts, which the offsets in the table are meant for.
    Module_File file =
        c.pe ? Pe_Module_File(true, Pe_Amd64, Facts) : Elf_Module_File(true, Elf_X86_64, Facts);
    c.spoil(file);
    const Module_Facts facts = Read(file.bytes);
    EXPECT_EQ(facts.format, c.format) << c.name;
    // The format is still expected when the facts are lost, except where the PE header itself
    // cannot be reached.
    EXPECT_EQ(facts.text, c.text) << c.name;
  }
}

// A file cut anywhere, as a copy broken off or a download that stopped, reads
// within its bytes (the sanitizer presets catch any read past them) and gives
// the whole facts or none.
TEST(ModuleFacts, AFileCutAnywhereGivesAllItsFactsOrNone) {
  const Module_File files[] = {
      Elf_Module_File(true, Elf_X86_64, Facts), Elf_Module_File(false, Elf_386, Facts, 8),
      Pe_Module_File(true, Pe_Amd64, Facts), Pe_Module_File(false, Pe_I386, Facts)};
  for (const Module_File& file : files) {
    // Runs from the empty file to the whole one, both included.
    for (std::size_t length = 0; length <= file.bytes.size(); ++length) {
      // A copy of exactly the cut's length puts the end of the allocation at the cut. Passing a
      // shorter length over the whole file's bytes would let a read past the cut land in valid
      // memory unnoticed.
      const std::vector<unsigned char> cut(
          file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const Module_Facts facts = Read(cut);
      // Half a text would be worse than none, as a shortened version or address could pass for a
      // real one. That the whole file does give its facts is checked by the first test.
      EXPECT_TRUE(facts.text.empty() || facts.text == Facts) << length;
    }
  }
}

TEST(ModuleFacts, TheTextsKeysComeInAnyOrderAndUnknownOnesAreIgnored) {
  struct Case {
    std::string text;
    std::vector<std::string> fields;  // build, version, http, stream
  };
  // Control characters, 0x01 and 0x7f here, each become one question mark, so a value keeps its
  // length. Empty parts, a part with no key and a key without an equals sign are passed over
  // without spoiling the version read before them.
  const Case cases[] = {
      {Facts, {"request", "1.0.0", "localhost:80", ""}},
      {"stream=127.0.0.1:1;colour=red;version=2.1.0;build=host;http=h:2",
       {"host", "2.1.0", "h:2", "127.0.0.1:1"}},
      {"build=stream\x01ing;version=1.0.0\x7f", {"stream?ing", "1.0.0?", "", ""}},
      {"version=1.0.0;;=;build", {"", "1.0.0", "", ""}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    Module_Facts facts;
    Read_Facts_Text(c.text, &facts);
    // The order is that of the fields in Case. The extra parentheses keep the macro from taking
    // the commas between the braces as separators of its own arguments.
    EXPECT_EQ((std::vector<std::string>{facts.build, facts.version, facts.http, facts.stream}),
              c.fields)
        << c.text;
  }
}

}  // namespace
