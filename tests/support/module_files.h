// Small module files laid out as our builds lay out theirs, for the tests of
// the facts reader and of orvanta-host info: the headers a reader walks, the
// facts where a build writes them, and no code. Written by hand, byte by
// byte, so a test controls every offset and can spoil any one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Module_File {
  std::vector<unsigned char> bytes;
  // Where the parts a test may spoil begin. ELF: the note segment's program
  // header and the facts note. PE: the optional header, the resource tree and
  // the version resource in it.
  std::size_t headers = 0;
  std::size_t notes = 0;
  std::size_t tree = 0;
  std::size_t version = 0;
};

constexpr std::uint16_t Elf_386 = 3;
constexpr std::uint16_t Elf_X86_64 = 62;
constexpr std::uint16_t Pe_I386 = 0x14c;
constexpr std::uint16_t Pe_Amd64 = 0x8664;

// A 32- or 64-bit little-endian ELF file whose note segment holds a build id
// note, then the facts note (none when facts is empty), padded to
// note_alignment (4, or 8 as some 64-bit segments are).
Module_File Elf_Module_File(bool wide, std::uint16_t machine, const std::string& facts,
                            std::uint64_t note_alignment = 4);

// A PE32 or PE32+ file with two sections, the resources in the second at a
// file offset unlike its RVA, and a version resource holding facts as its
// OrvantaFacts string (left out when facts is empty).
Module_File Pe_Module_File(bool plus, std::uint16_t machine, const std::string& facts);

// Writes value as width little-endian bytes at at.
void Put_Number(std::vector<unsigned char>& bytes, std::size_t at, std::uint64_t value, int width);
