// Text conversion at the exports against its definition: narrowing takes the
// first limit code units up to a NUL, and any unit above U+00FF among them
// empties the text; widening gives each byte the code unit of its value.
// Every buffer is exactly as large as the call may use, so a read or write
// past it is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz_check.h"

namespace {

// Past the longest limit the exports use.
constexpr std::size_t Limit_Limit = 2 * Company_Limit;

std::string Narrowed(const std::u16string& text, std::size_t limit) {
  std::string narrow;
  for (std::size_t i = 0; i < limit && i < text.size() && text[i] != u'\0'; ++i) {
    if (text[i] > 0xFF) return "";
    narrow.push_back(static_cast<char>(text[i]));
  }
  return narrow;
}

// Narrows text held in a block of exactly its units.
void Require_Narrowing(const std::vector<char16_t>& units, const std::u16string& text,
                       std::size_t limit) {
  std::vector<char> out(limit + 1, '?');
  const std::size_t length = Narrow_Text(units.data(), limit, out.data());
  const std::string expected = Narrowed(text, limit);
  FUZZ_REQUIRE(length == expected.size());
  FUZZ_REQUIRE(std::string(out.data(), length) == expected);
  FUZZ_REQUIRE(out[length] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t limit = input.ConsumeIntegralInRange<std::size_t>(0, Limit_Limit);
  std::u16string text;
  while (input.remaining_bytes() >= sizeof(char16_t)) {
    text.push_back(input.ConsumeIntegral<char16_t>());
  }

  // As a host passes it: NUL-terminated.
  std::vector<char16_t> terminated(text.begin(), text.end());
  terminated.push_back(u'\0');
  Require_Narrowing(terminated, text, limit);
  // Without a NUL within the limit, nothing past the limit may be read.
  if (text.size() >= limit) {
    Require_Narrowing(std::vector<char16_t>(text.begin(), text.begin() + limit), text, limit);
  }

  // Widening takes every byte, NUL included.
  const std::vector<char> bytes(text.begin(), text.end());
  std::vector<char16_t> wide(bytes.size() + 1, u'?');
  Widen_Text(bytes.data(), bytes.size(), wide.data());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    FUZZ_REQUIRE(wide[i] == static_cast<unsigned char>(bytes[i]));
  }
  FUZZ_REQUIRE(wide[bytes.size()] == u'\0');
  return 0;
}
