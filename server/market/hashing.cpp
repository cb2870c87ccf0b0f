/*
 * Folds text into 64 bits, taking bytes unsigned so none sign-extends.
 */
#include "server/market/hashing.h"

std::uint64_t Text_Hash(const std::string& text) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char byte : text) hash = (hash ^ byte) * 0x100000001B3ull;
  return hash;
}
