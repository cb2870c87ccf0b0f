/*
 * Builds small ELF and PE images in byte vectors. The parts of varying length, the notes and the
 * version resource, are put together first, since the headers state their sizes and offsets; the
 * headers are then filled in place over zeroed bytes, so a field that is not written reads as
 * zero. Both builders record in Module_File where the parts begin while they lay them out, so a
 * change to the layout has to keep those offsets in step.
 */
#include "tests/support/module_files.h"

#include <algorithm>
#include <iterator>

namespace {

using Byte_Block = std::vector<unsigned char>;

// Rounds up by whole division, so 13 becomes 16 for an alignment of 4 and 16 stays 16; alignment
// must not be zero.
std::size_t Align_Up(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

void Pad_To(Byte_Block& bytes, std::size_t alignment) {
  bytes.resize(Align_Up(bytes.size(), alignment), 0);
}

void Append(Byte_Block& bytes, const Byte_Block& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

// ---- ELF --------------------------------------------------------------------

void Append_Note(Byte_Block& notes, const std::string& owner, std::uint32_t type,
                 const Byte_Block& description, std::size_t alignment) {
  const std::size_t at = notes.size();
  notes.resize(at + 12, 0);
  // The sizes count the owner's closing zero but no padding: "GNU" is stored as 4 and its 20-byte
  // description as 20.
  Put_Number(notes, at, owner.size() + 1, 4);
  Put_Number(notes, at + 4, description.size(), 4);
  Put_Number(notes, at + 8, type, 4);
  notes.insert(notes.end(), owner.begin(), owner.end());
  notes.push_back(0);
  // Padding is measured from the start of notes, not of this note. With alignment 8 a second note
  // starts at 40, its "orvanta" name ends at 60 and its description begins at 64.
  Pad_To(notes, alignment);
  Append(notes, description);
  Pad_To(notes, alignment);
}

// ---- PE ---------------------------------------------------------------------

Byte_Block Utf16(const std::string& text) {
  Byte_Block units;
  // One unit per byte, so text has to be ASCII.
  for (unsigned char c : text) {
    units.push_back(c);
    units.push_back(0);
  }
  units.push_back(0);
  units.push_back(0);
  return units;
}

// One node of a version resource: length, value length, type, key, value,
// children, each part at a 4-byte boundary from the node's start.
Byte_Block Version_Node(const std::string& key, bool text, const Byte_Block& value,
                        std::size_t value_length, const std::vector<Byte_Block>& children) {
  Byte_Block node(6, 0);
  Put_Number(node, 2, value_length, 2);
  Put_Number(node, 4, text ? 1 : 0, 2);
  Append(node, Utf16(key));
  Pad_To(node, 4);
  Append(node, value);
  for (const Byte_Block& child : children) {
    // Padding goes before a child and not after the last one, so the node's length ends with its
    // last child's own bytes.
    Pad_To(node, 4);
    Append(node, child);
  }
  // The length covers the children too and can only be written now; it has 16 bits, so a node must
  // stay below 64 KiB.
  Put_Number(node, 0, node.size(), 2);
  return node;
}

// A text value's length counts UTF-16 units with the closing zero, not bytes: "1.0.0" gives 6
// although it takes 12 bytes.
Byte_Block Version_String(const std::string& key, const std::string& value) {
  return Version_Node(key, true, Utf16(value), value.size() + 1, {});
}

Byte_Block Version_Resource(const std::string& facts) {
  Byte_Block fixed(52, 0);
  Put_Number(fixed, 0, 0xFEEF04BD, 4);
  Put_Number(fixed, 4, 0x10000, 4);
  std::vector<Byte_Block> strings = {Version_String("FileVersion", "1.0.0"),
                                     Version_String("ProductName", "orvanta")};
  if (!facts.empty()) strings.push_back(Version_String("OrvantaFacts", facts));
  Byte_Block translation(4, 0);
  // These two numbers repeat the string table's key "040904b0", by which a reader gets from the
  // translation to the table; change them together.
  Put_Number(translation, 0, 0x0409, 2);
  Put_Number(translation, 2, 0x04b0, 2);
  return Version_Node(
      "VS_VERSION_INFO", false, fixed, fixed.size(),
      {Version_Node("StringFileInfo", true, {}, 0,
                    {Version_Node("040904b0", true, {}, 0, strings)}),
       Version_Node("VarFileInfo", true, {}, 0,
                    {Version_Node("Translation", false, translation, translation.size(), {})})});
}

}  // namespace

// Lowest byte first: 0x8664 in width 2 is stored as 64 86. Higher bytes of value are dropped,
// width may be at most 8, and at() throws when the field would pass the end, so bytes must already
// have its full size.
void Put_Number(std::vector<unsigned char>& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes.at(at + static_cast<std::size_t>(i)) = static_cast<unsigned char>(value >> (8 * i));
  }
}

Module_File Elf_Module_File(bool wide, std::uint16_t machine, const std::string& facts,
                            std::uint64_t note_alignment) {
  const std::size_t header_size = wide ? 64 : 52;
  const std::size_t entry_size = wide ? 56 : 32;
  const std::size_t entries = 2;
  Module_File file;
  file.headers = header_size + entry_size;
  file.bytes.assign(header_size + entries * entry_size, 0);
  Pad_To(file.bytes, 8);

  Byte_Block notes;
  Append_Note(notes, "GNU", 3, Byte_Block(20, 0xab), note_alignment);
  // Taken after the build id note and before the facts note: in a 64-bit file with alignment 4
  // that is 176 + 36 = 212. With empty facts it is the end of the file.
  file.notes = file.bytes.size() + notes.size();
  if (!facts.empty()) {
    Byte_Block text(facts.begin(), facts.end());
    text.push_back(0);
    Append_Note(notes, "orvanta", 1, text, note_alignment);
  }
  const std::size_t notes_at = file.bytes.size();
  Append(file.bytes, notes);

  Byte_Block& bytes = file.bytes;
  const unsigned char ident[] = {0x7f, 'E', 'L', 'F', static_cast<unsigned char>(wide ? 2 : 1),
                                 1,    1};
  std::copy(std::begin(ident), std::end(ident), bytes.begin());
  Put_Number(bytes, 16, 3, 2);  // a shared object
  Put_Number(bytes, 18, machine, 2);
  Put_Number(bytes, 20, 1, 4);
  const int word = wide ? 8 : 4;
  // The entry point and table offsets before these fields are 4 bytes wide in a 32-bit file and 8
  // in a 64-bit one, which moves what follows them.
  const std::size_t table_at = wide ? 32 : 28;
  Put_Number(bytes, table_at, header_size, word);
  const std::size_t sizes_at = wide ? 52 : 40;
  Put_Number(bytes, sizes_at, header_size, 2);
  Put_Number(bytes, sizes_at + 2, entry_size, 2);
  Put_Number(bytes, sizes_at + 4, entries, 2);

  // A loadable segment over the whole file, then the note segment.
  struct Segment {
    std::uint32_t type;
    std::size_t offset, size;
    std::uint64_t alignment;
  };
  const Segment segments[] = {{1, 0, bytes.size(), 0x1000},
                              {4, notes_at, notes.size(), note_alignment}};
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = header_size + i * entry_size;
    const Segment& segment = segments[i];
    Put_Number(bytes, entry, segment.type, 4);
    // The 64-bit entry has its flags right after the type, the 32-bit one after the sizes, hence
    // two sets of offsets for the same four values.
    if (wide) {
      Put_Number(bytes, entry + 8, segment.offset, 8);
      Put_Number(bytes, entry + 32, segment.size, 8);
      Put_Number(bytes, entry + 40, segment.size, 8);
      Put_Number(bytes, entry + 48, segment.alignment, 8);
    } else {
      Put_Number(bytes, entry + 4, segment.offset, 4);
      Put_Number(bytes, entry + 16, segment.size, 4);
      Put_Number(bytes, entry + 20, segment.size, 4);
      Put_Number(bytes, entry + 28, segment.alignment, 4);
    }
  }
  return file;
}

Module_File Pe_Module_File(bool plus, std::uint16_t machine, const std::string& facts) {
  constexpr std::size_t pe_at = 0x80;
  constexpr std::size_t file_alignment = 0x200;
  constexpr std::size_t code_rva = 0x1000;
  constexpr std::size_t tree_rva = 0x3000;
  const std::size_t optional_size = plus ? 240 : 224;
  Module_File file;
  file.headers = pe_at + 24;
  // The section headers follow the optional header, at 0x188 for PE32+ or 0x178 for PE32; two of
  // 40 bytes still end before the first section at 0x200.
  const std::size_t sections_at = file.headers + optional_size;
  file.tree = 2 * file_alignment;

  // The tree: a type directory (an icon entry, then the version entry), a
  // name directory, a language directory, the data entry, the resource.
  Byte_Block tree(0x60, 0);
  // The high bit marks an offset, counted from the tree's start, that leads to another directory.
  // Both type entries lead to 0x20, that one to 0x38, and the language entry, without the bit, to
  // the data entry at 0x50.
  const std::uint32_t directory = 0x80000000u;
  Put_Number(tree, 14, 2, 2);
  Put_Number(tree, 0x10, 3, 4);
  Put_Number(tree, 0x14, directory | 0x20, 4);
  Put_Number(tree, 0x18, 16, 4);
  Put_Number(tree, 0x1c, directory | 0x20, 4);
  Put_Number(tree, 0x20 + 14, 1, 2);
  Put_Number(tree, 0x30, 1, 4);
  Put_Number(tree, 0x34, directory | 0x38, 4);
  Put_Number(tree, 0x38 + 14, 1, 2);
  Put_Number(tree, 0x48, 0x409, 4);
  Put_Number(tree, 0x4c, 0x50, 4);
  const Byte_Block version = Version_Resource(facts);
  // The data entry holds an RVA, unlike the offsets above: 0x3000 + 0x60 = 0x3060, while the same
  // bytes lie at 0x460 in the file. Both sums need the tree's size before the resource is
  // appended.
  Put_Number(tree, 0x50, tree_rva + tree.size(), 4);
  Put_Number(tree, 0x54, version.size(), 4);
  file.version = file.tree + tree.size();
  Append(tree, version);

  Byte_Block& bytes = file.bytes;
  bytes.assign(file.tree, 0);
  Append(bytes, tree);
  Pad_To(bytes, file_alignment);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put_Number(bytes, 0x3c, pe_at, 4);
  bytes[pe_at] = 'P';
  bytes[pe_at + 1] = 'E';
  Put_Number(bytes, pe_at + 4, machine, 2);
  Put_Number(bytes, pe_at + 6, 2, 2);
  Put_Number(bytes, pe_at + 20, optional_size, 2);
  Put_Number(bytes, pe_at + 22, 0x2102, 2);  // an executable DLL
  const std::size_t optional = file.headers;
  Put_Number(bytes, optional, plus ? 0x20b : 0x10b, 2);
  const std::size_t count_at = optional + (plus ? 108 : 92);
  Put_Number(bytes, count_at, 16, 4);
  // The resource directory is the third of the 8-byte entries after the count, hence 2 * 8. Its
  // size is the tree's own, without the padding that the section's size includes.
  Put_Number(bytes, count_at + 4 + 2 * 8, tree_rva, 4);
  Put_Number(bytes, count_at + 4 + 2 * 8 + 4, tree.size(), 4);

  struct Section {
    const char* name;
    std::size_t rva, size, offset;
  };
  // A reader maps an RVA to the file through these: 0x3060 - 0x3000 + 0x400 = 0x460.
  const Section sections[] = {{".text", code_rva, file_alignment, file_alignment},
                              {".rsrc", tree_rva, bytes.size() - file.tree, file.tree}};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t header = sections_at + i * 40;
    const std::string name = sections[i].name;
    std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header));
    Put_Number(bytes, header + 8, sections[i].size, 4);
    Put_Number(bytes, header + 12, sections[i].rva, 4);
    Put_Number(bytes, header + 16, sections[i].size, 4);
    Put_Number(bytes, header + 20, sections[i].offset, 4);
  }
  return file;
}
