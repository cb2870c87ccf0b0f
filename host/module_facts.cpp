/*
 * Recognises a file as ELF or PE from its bytes, names its platform from the machine number, and
 * digs out an embedded text of key=value fields. Read_Module_Facts chooses by the opening bytes:
 * Read_Elf walks the note segments, Read_Pe follows the resource tree to the version resource, and
 * both leave what they find in facts->text for Read_Facts_Text to split. Format and platform are
 * set before the deeper steps, so a file damaged further on still reports them. Offsets come from
 * the file itself, so they are checked with Holds, clamped, or read through Number, which yields 0
 * out of range.
 */
#include "host/module_facts.h"

#include <algorithm>
#include <cstdint>

namespace {

// A stretch of the file. Offsets are 64-bit wherever the file gives them, so
// that a 32-bit host adds them without wrapping.
struct Bytes {
  // Borrowed from the caller's buffer, which must outlive the view; nothing here copies or frees
  // it.
  const unsigned char* data;
  std::size_t size;
};

// Testing at first keeps the subtraction from wrapping, and at + count, which could wrap for a
// huge offset, is never formed. In 100 bytes, 4 at 96 fit and 5 do not; a count of 0 fits even at
// 100.
bool Holds(Bytes bytes, std::uint64_t at, std::uint64_t count) {
  return at <= bytes.size && count <= bytes.size - at;
}

// A number of width bytes, little-endian unless told; 0 for one the stretch
// does not hold, so a read is safe even where the caller checked nothing.
std::uint64_t Number(Bytes bytes, std::uint64_t at, int width, bool big_endian = false) {
  if (!Holds(bytes, at, static_cast<std::uint64_t>(width))) return 0;
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    // The most significant byte goes in first. The bytes 3e 00 read as little-endian take 00 and
    // then 3e, giving 62; as big-endian they give 0x3e00.
    const int from = big_endian ? i : width - 1 - i;
    value = value << 8 | bytes.data[at + static_cast<std::uint64_t>(from)];
  }
  return value;
}

std::uint32_t U16(Bytes bytes, std::uint64_t at) {
  return static_cast<std::uint32_t>(Number(bytes, at, 2));
}
std::uint32_t U32(Bytes bytes, std::uint64_t at) {
  return static_cast<std::uint32_t>(Number(bytes, at, 4));
}

// Rounds up to a multiple: with alignment 4, 13 becomes 16 and 16 stays 16. The alignment must not
// be zero; callers here pass 4 or 8.
std::uint64_t Align_Up(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Checks nothing itself, so the caller must first test the range with Holds or clamp it. A count
// that fits the stretch also fits std::size_t, so the cast loses nothing.
Bytes Part(Bytes bytes, std::uint64_t at, std::uint64_t count) {
  return {bytes.data + at, static_cast<std::size_t>(count)};
}

// The loop body runs at least once, so zero gives 0x0 and not a bare prefix. Digits come out
// lowest first and are therefore inserted at the front.
std::string Hex(std::uint32_t value) {
  const char* digits = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + text;
}

// ---- ELF --------------------------------------------------------------------

constexpr unsigned char Elf_Magic[] = {0x7f, 'E', 'L', 'F'};
constexpr int Elf_Class_32 = 1;
constexpr int Elf_Class_64 = 2;
constexpr int Elf_Little_Endian = 1;
constexpr int Elf_Big_Endian = 2;
constexpr std::uint32_t Elf_Machine_386 = 3;
constexpr std::uint32_t Elf_Machine_X86_64 = 62;
constexpr std::uint32_t Segment_Note = 4;
// Three 4-byte numbers: the size of the name, the size of the description, and the type.
constexpr std::uint64_t Note_Header_Size = 12;
// The facts note: owner "orvanta" with its NUL, type 1.
constexpr char Facts_Owner[] = "orvanta";
constexpr std::uint32_t Facts_Note_Type = 1;

// An unlisted machine keeps its number, so 183 gives linux-machine-183 and the report still tells
// such files apart.
std::string Elf_Platform(std::uint32_t machine) {
  if (machine == Elf_Machine_386) return "linux-x86";
  if (machine == Elf_Machine_X86_64) return "linux-x86_64";
  return "linux-machine-" + std::to_string(machine);
}

// The text of a note's description, up to its first NUL; false when it is
// longer than a facts text may be.
bool Take_Text(Bytes description, std::string* text) {
  // Gathered apart so that the caller's text is untouched when the description is too long.
  std::string taken;
  for (std::size_t i = 0; i < description.size && description.data[i] != 0; ++i) {
    // Tested before a character is added, so a text of exactly Facts_Text_Limit characters passes
    // and one more fails.
    if (taken.size() == Facts_Text_Limit) return false;
    taken.push_back(static_cast<char>(description.data[i]));
  }
  *text = taken;
  return true;
}

// Walks the notes of one segment, each name and description padded to the
// segment's alignment from its start.
bool Find_Facts_Note(Bytes segment, std::uint64_t alignment, int* budget, std::string* text) {
  std::uint64_t at = 0;
  while (*budget > 0 && Holds(segment, at, Note_Header_Size)) {
    // The budget belongs to the caller and is shared by all segments of the file, so many headers
    // that point at the same notes cannot multiply the work.
    --*budget;
    // Kept in 64 bits so that adding two sizes taken from the file does not wrap.
    const std::uint64_t name_size = U32(segment, at);
    const std::uint64_t description_size = U32(segment, at + 4);
    const std::uint32_t type = U32(segment, at + 8);
    const std::uint64_t name_at = at + Note_Header_Size;
    // With an 8-byte name at the start of the segment, the name ends at 20: the description begins
    // there under alignment 4, but at 24 under alignment 8.
    const std::uint64_t description_at = Align_Up(name_at + name_size, alignment);
    // A note that does not fit gives no usable position for the next one, so the walk of this
    // segment ends.
    if (!Holds(segment, name_at, name_size) || !Holds(segment, description_at, description_size)) {
      return false;
    }
    const Bytes name = Part(segment, name_at, name_size);
    // The size counts the closing NUL, 8 bytes in all, and the comparison includes that NUL.
    if (type == Facts_Note_Type && name.size == sizeof Facts_Owner &&
        std::string(reinterpret_cast<const char*>(name.data), name.size) ==
            std::string(Facts_Owner, sizeof Facts_Owner)) {
      // The first note with the right owner and type decides for this segment. If its text is
      // empty or too long the result is false, and Read_Elf goes on to the next segment.
      return Take_Text(Part(segment, description_at, description_size), text) && !text->empty();
    }
    // Moves on by at least the header's 12 bytes, so even a note with two zero sizes cannot hold
    // the loop in place.
    at = Align_Up(description_at + description_size, alignment);
  }
  return false;
}

void Read_Elf(Bytes file, Module_Facts* facts) {
  constexpr std::uint64_t machine_at = 18;
  const int elf_class = file.size > 4 ? file.data[4] : 0;
  const int byte_order = file.size > 5 ? file.data[5] : 0;
  // Until the machine number can be read there is nothing to report, so the format is left as it
  // was.
  if (!Holds(file, 0, machine_at + 2) ||
      (byte_order != Elf_Little_Endian && byte_order != Elf_Big_Endian)) {
    return;
  }
  facts->format = Module_Format::Elf;
  const bool big_endian = byte_order == Elf_Big_Endian;
  // Read in the file's own byte order, so a big-endian file is named properly although its notes
  // are not searched.
  facts->platform =
      Elf_Platform(static_cast<std::uint32_t>(Number(file, machine_at, 2, big_endian)));
  // Our builds write little-endian files only.
  if (big_endian || (elf_class != Elf_Class_32 && elf_class != Elf_Class_64)) return;
  const bool wide = elf_class == Elf_Class_64;
  const std::uint64_t header_size = wide ? 64 : 52;
  if (!Holds(file, 0, header_size)) return;
  // The table of program headers. From here on the field positions depend on the class, because
  // 64-bit files have wider offsets and a different field order.
  const std::uint64_t table_at = wide ? Number(file, 32, 8) : U32(file, 28);
  const std::uint64_t entry_size = U16(file, wide ? 54 : 42);
  const std::uint64_t entries = U16(file, wide ? 56 : 44);
  const std::uint64_t least_entry = wide ? 56 : 32;
  // Entries may be longer than the known fields, since the walk steps by the file's own size.
  // Shorter ones, zero included, would make fields overlap the next entry.
  if (entry_size < least_entry) return;
  int budget = Note_Walk_Limit;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = table_at + i * entry_size;
    if (!Holds(file, entry, least_entry)) return;
    if (U32(file, entry) != Segment_Note) continue;
    const std::uint64_t offset = wide ? Number(file, entry + 8, 8) : U32(file, entry + 4);
    const std::uint64_t size = wide ? Number(file, entry + 32, 8) : U32(file, entry + 16);
    const std::uint64_t alignment = wide ? Number(file, entry + 48, 8) : U32(file, entry + 28);
    // Must precede the clamp below, whose subtraction would otherwise wrap.
    if (offset > file.size) continue;
    // A segment that runs past the end of a cut file keeps the notes it still holds.
    const Bytes segment = Part(file, offset, size < file.size - offset ? size : file.size - offset);
    // Any alignment other than 8 counts as 4, which also keeps a 0 in the file from reaching the
    // division in Align_Up.
    if (Find_Facts_Note(segment, alignment == 8 ? 8 : 4, &budget, &facts->text)) return;
  }
}

// ---- PE ---------------------------------------------------------------------

constexpr std::uint32_t Pe_Machine_I386 = 0x14c;
constexpr std::uint32_t Pe_Machine_Amd64 = 0x8664;
constexpr std::uint32_t Optional_Pe32 = 0x10b;
constexpr std::uint32_t Optional_Pe32_Plus = 0x20b;
constexpr std::uint64_t Section_Header_Size = 40;
// Position of the resource entry among the data directories, each of which is 8 bytes: an RVA and
// a size.
constexpr std::uint64_t Resource_Directory_Index = 2;
constexpr std::uint32_t Version_Resource_Type = 16;
constexpr std::uint32_t Version_Resource_Name = 1;
constexpr std::uint32_t English_Us = 0x409;
// This top bit in a target says it leads to another directory; the remaining bits are the offset
// from the tree's start.
constexpr std::uint32_t Entry_Is_Directory = 0x80000000u;

// An unlisted machine is shown in hex, the way PE numbers are usually written: 0xaa64 gives
// windows-machine-0xaa64.
std::string Pe_Platform(std::uint32_t machine) {
  if (machine == Pe_Machine_I386) return "windows-x86";
  if (machine == Pe_Machine_Amd64) return "windows-x86_64";
  return "windows-machine-" + Hex(machine);
}

// Taken from the headers unchecked; Map_Rva tests each section header as it reaches it.
struct Section_Table {
  std::uint64_t at;
  std::uint64_t count;
};

// The bytes from an RVA to the end of its section's data in the file.
bool Map_Rva(Bytes file, Section_Table sections, std::uint64_t rva, Bytes* mapped) {
  for (std::uint64_t i = 0; i < sections.count; ++i) {
    const std::uint64_t header = sections.at + i * Section_Header_Size;
    if (!Holds(file, header, Section_Header_Size)) return false;
    const std::uint64_t address = U32(file, header + 12);
    const std::uint64_t raw_size = U32(file, header + 16);
    const std::uint64_t raw_at = U32(file, header + 20);
    // The order of the tests keeps the subtraction from wrapping. The size in the file is used
    // because addresses beyond it have no bytes there. With address 0x3000, raw size 0x200 and raw
    // offset 0x800, RVA 0x3010 maps to 0x810 with 0x1f0 bytes left in the section.
    if (rva < address || rva - address >= raw_size) continue;
    const std::uint64_t at = raw_at + (rva - address);
    if (at > file.size) return false;
    const std::uint64_t in_section = raw_size - (rva - address);
    *mapped = Part(file, at, in_section < file.size - at ? in_section : file.size - at);
    return true;
  }
  return false;
}

// The target of the directory's entry with the wanted id, else of its first
// entry when any will do.
bool Find_Entry(Bytes tree, std::uint64_t directory, std::uint32_t wanted, bool any,
                std::uint32_t* target) {
  if (!Holds(tree, directory, 16)) return false;
  // The directory header counts named entries and numbered ones apart; they follow it in one run,
  // so the sum covers both.
  const std::uint64_t entries =
      U16(tree, directory + 12) + std::uint64_t{U16(tree, directory + 14)};
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + 16 + i * 8;
    if (!Holds(tree, entry, 8)) return false;
    // A named entry has the top bit set in this field, so it cannot equal the small ids looked for
    // here.
    if (U32(tree, entry) == wanted) {
      *target = U32(tree, entry + 4);
      return true;
    }
  }
  // The first entry's target lies at 16 + 4 = 20. The loop has already checked that this entry is
  // held, provided there is one.
  if (!any || entries == 0) return false;
  *target = U32(tree, directory + 20);
  return true;
}

// One node of a version resource: its length, its value's length and type,
// its UTF-16 key, then its value and its children, each at a 4-byte boundary
// from the start of the resource.
struct Version_Node {
  // Offsets in a node count from the start of the whole resource, and this one is just past the
  // node.
  std::uint64_t end;
  std::u16string key;
  std::uint64_t value_at;
  // May lie at or beyond end when a node has no children; Any_Child then visits nothing.
  std::uint64_t children_at;
};

// Reads the node at the given offset, which must end by limit, the end of its parent. On false the
// node may be partly filled.
bool Read_Node(Bytes block, std::uint64_t at, std::uint64_t limit, Version_Node* node) {
  constexpr std::uint64_t header_size = 6;
  if (limit > block.size || at > limit || limit - at < header_size) return false;
  const std::uint64_t length = U16(block, at);
  // A length below the header size is refused, which also means that a walk over siblings always
  // moves forward.
  if (length < header_size || length > limit - at) return false;
  node->end = at + length;
  const std::uint64_t value_length = U16(block, at + 2);
  const bool text = U16(block, at + 4) == 1;
  node->key.clear();
  std::uint64_t unit = at + header_size;
  for (;; unit += 2) {
    // The key must find its NUL inside the node, or the search would run on into the next one.
    if (unit + 2 > node->end) return false;
    const auto code = static_cast<char16_t>(U16(block, unit));
    if (code == 0) break;
    node->key.push_back(code);
  }
  // For the root, the 15 characters of VS_VERSION_INFO put the NUL at 36, so the value begins at
  // 38 rounded up to 40. A binary value of 52 bytes then puts the children at 92.
  node->value_at = Align_Up(unit + 2, 4);
  // A text value's length counts UTF-16 units, a binary one's bytes.
  node->children_at = Align_Up(node->value_at + value_length * (text ? 2 : 1), 4);
  return true;
}

// Calls visit for each child of parent until it returns true; true then.
template <typename Visit>
bool Any_Child(Bytes block, const Version_Node& parent, Visit visit) {
  std::uint64_t at = parent.children_at;
  Version_Node child;
  // One child is reused for all siblings, so visit must not keep a reference to it. The walk stops
  // at the first node that cannot be read, as the next position depends on its length.
  while (at < parent.end && Read_Node(block, at, parent.end, &child)) {
    if (visit(child)) return true;
    at = Align_Up(child.end, 4);
  }
  return false;
}

// Descends from the root through StringFileInfo and its string tables to the string itself. The
// tables' own keys, which stand for a language and code page, are not compared, so any of them may
// hold it.
bool Find_Facts_String(Bytes block, std::string* text) {
  Version_Node root;
  if (!Read_Node(block, 0, block.size, &root) || root.key != u"VS_VERSION_INFO") return false;
  return Any_Child(block, root, [&](const Version_Node& file_info) {
    return file_info.key == u"StringFileInfo" &&
           Any_Child(block, file_info, [&](const Version_Node& table) {
             return Any_Child(block, table, [&](const Version_Node& string) {
               if (string.key != u"OrvantaFacts") return false;
               std::string taken;
               for (std::uint64_t unit = string.value_at; unit + 2 <= string.end; unit += 2) {
                 const std::uint32_t code = U16(block, unit);
                 if (code == 0) break;
                 // A text that is too long, like an empty one, makes the visit return false, and
                 // the search goes on with the next string or table.
                 if (taken.size() == Facts_Text_Limit) return false;
                 taken.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
               }
               *text = taken;
               return !taken.empty();
             });
           });
  });
}

void Read_Pe(Bytes file, Module_Facts* facts) {
  // Gives 0 for a file too short to hold this field; the check on the first 0x40 bytes below then
  // turns it away.
  const std::uint64_t pe_at = U32(file, 0x3c);
  constexpr std::uint64_t coff_size = 20;
  if (!Holds(file, 0, 0x40) || !Holds(file, pe_at, 4 + coff_size) || file.data[pe_at] != 'P' ||
      file.data[pe_at + 1] != 'E' || file.data[pe_at + 2] != 0 || file.data[pe_at + 3] != 0) {
    return;
  }
  facts->format = Module_Format::Pe;
  facts->platform = Pe_Platform(U16(file, pe_at + 4));
  const std::uint64_t section_count = U16(file, pe_at + 6);
  const std::uint64_t optional_size = U16(file, pe_at + 20);
  const std::uint64_t optional_at = pe_at + 4 + coff_size;
  if (!Holds(file, optional_at, optional_size)) return;
  const std::uint32_t magic = U16(file, optional_at);
  if (magic != Optional_Pe32 && magic != Optional_Pe32_Plus) return;
  // The data directories follow the count of them, where the two kinds'
  // optional headers differ in length.
  const std::uint64_t count_at = magic == Optional_Pe32 ? 92 : 108;
  // Comes to 92 + 4 + 16 = 112 for PE32 and 108 + 4 + 16 = 128 for PE32+.
  const std::uint64_t resource_at = count_at + 4 + Resource_Directory_Index * 8;
  // The header must be long enough for the resource entry and must also declare more than two
  // directories; otherwise those bytes mean something else.
  if (optional_size < resource_at + 8 ||
      U32(file, optional_at + count_at) <= Resource_Directory_Index) {
    return;
  }
  const std::uint64_t tree_rva = U32(file, optional_at + resource_at);
  // Section headers follow the optional header directly, at the length the file gives for it and
  // not a fixed one.
  const Section_Table table{optional_at + optional_size, section_count};
  Bytes tree{};
  if (tree_rva == 0 || !Map_Rva(file, table, tree_rva, &tree)) return;
  // Three levels: type, name, language. Directory offsets count from the
  // tree's start; a data entry's offset is an RVA.
  std::uint32_t names = 0, languages = 0, data = 0;
  // The type must match exactly, while name and language fall back to the first entry, so a
  // version resource in another language is still found. The top bit must be set on the first two
  // targets and clear on the last.
  if (!Find_Entry(tree, 0, Version_Resource_Type, false, &names) ||
      (names & Entry_Is_Directory) == 0 ||
      !Find_Entry(tree, names & ~Entry_Is_Directory, Version_Resource_Name, true, &languages) ||
      (languages & Entry_Is_Directory) == 0 ||
      !Find_Entry(tree, languages & ~Entry_Is_Directory, English_Us, true, &data) ||
      (data & Entry_Is_Directory) != 0 || !Holds(tree, data, 16)) {
    return;
  }
  Bytes block{};
  if (!Map_Rva(file, table, U32(tree, data), &block)) return;
  const std::uint64_t size = U32(tree, data + 4);
  // The mapped block runs to the end of the section's data; this trims it to the resource. A
  // stated size larger than that changes nothing.
  if (size < block.size) block.size = static_cast<std::size_t>(size);
  Find_Facts_String(block, &facts->text);
}

}  // namespace

Module_Facts Read_Module_Facts(const unsigned char* bytes, std::size_t length) {
  Module_Facts facts;
  // Null counts as an empty file, so neither format matches and the facts keep their defaults.
  const Bytes file{bytes, bytes != nullptr ? length : 0};
  if (Holds(file, 0, 4) && std::equal(Elf_Magic, Elf_Magic + 4, file.data)) {
    Read_Elf(file, &facts);
  } else if (Holds(file, 0, 2) && file.data[0] == 'M' && file.data[1] == 'Z') {
    Read_Pe(file, &facts);
  }
  Read_Facts_Text(facts.text, &facts);
  return facts;
}

// Splits at semicolons, then at the first equals sign, so a value may itself contain one:
// "build=a;http=h:80" sets build to a and http to h:80. Unknown keys are skipped, and a repeated
// key keeps its last value.
void Read_Facts_Text(const std::string& text, Module_Facts* facts) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string field = text.substr(at, end - at);
    // May step past the end after the last field, which simply ends the loop.
    at = end + 1;
    const std::size_t equals = field.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = field.substr(0, equals);
    std::string value = field.substr(equals + 1);
    for (char& c : value) {
      // The text comes from the file and is meant for display, so whatever is not printable ASCII
      // becomes a question mark. Where char is signed, bytes from 0x80 up are negative and the
      // first test catches them; otherwise the second does.
      if (c < ' ' || c > '~') c = '?';
    }
    if (key == "build") {
      facts->build = value;
    } else if (key == "version") {
      facts->version = value;
    } else if (key == "http") {
      facts->http = value;
    } else if (key == "stream") {
      facts->stream = value;
    }
  }
}

// Needs both build and version; the http and stream addresses may be missing. Run_Info prints its
// report first and then uses this to choose its exit status.
bool Has_Build_Facts(const Module_Facts& facts) {
  return !facts.build.empty() && !facts.version.empty();
}
