// The hashing behind the synthetic data: every number the server makes up is
// fixed by hashes of the question, so the same question gets the same answer.
#pragma once

#include <cstdint>
#include <string>

// 64-bit FNV-1a of text's bytes.
std::uint64_t Text_Hash(const std::string& text);

// Spreads each bit of value over the whole result (splitmix64's finaliser),
// so values that differ in one bit give unrelated results. Inline, as the
// price path calls it for every tick it makes.
inline std::uint64_t Scrambled(std::uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// splitmix64's step: adds an odd constant before it scrambles, so 0 gives
// more than 0, and consecutive values give unrelated results.
inline std::uint64_t Splitmix(std::uint64_t value) {
  return Scrambled(value + 0x9E3779B97F4A7C15ull);
}
