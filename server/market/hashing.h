// The hashing behind the synthetic data: every number the server makes up is
// fixed by hashes of the question, so the same question gets the same answer.
#pragma once

#include <cstdint>
#include <string>

// 64-bit FNV-1a of text's bytes.
std::uint64_t Text_Hash(const std::string& text);

// Spreads each bit of value over the whole result (splitmix64's finaliser),
// so values that differ in one bit give unrelated results.
std::uint64_t Scrambled(std::uint64_t value);

// splitmix64's step: adds an odd constant before it scrambles, so 0 gives
// more than 0, and consecutive values give unrelated results.
std::uint64_t Splitmix(std::uint64_t value);
