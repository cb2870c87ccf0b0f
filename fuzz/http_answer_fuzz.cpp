// The answer split against its definition: the body is what follows the first
// blank line of the text before the first NUL.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz_check.h"
#include "request/http_answer.h"

namespace {

// What ends an HTTP header, whatever the server sends before it.
constexpr std::string_view Blank_Line = "\r\n\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly the answer's size, so a read past its end is caught.
  const std::unique_ptr<char[]> answer(new char[size]);
  if (size > 0) std::memcpy(answer.get(), data, size);

  // The answer is text that ends at its first NUL.
  std::string_view text(answer.get(), size);
  text = text.substr(0, text.find('\0'));
  const std::size_t header_end = text.find(Blank_Line);
  const std::size_t body =
      header_end == std::string_view::npos ? text.size() : header_end + Blank_Line.size();

  std::size_t body_offset = 0;
  std::size_t body_length = 0;
  const bool found = Answer_Body(answer.get(), size, &body_offset, &body_length);
  FUZZ_REQUIRE(found == (body < text.size()));
  if (found) {
    FUZZ_REQUIRE(body_offset == body);
    FUZZ_REQUIRE(body_length == text.size() - body);
  }
  return 0;
}
