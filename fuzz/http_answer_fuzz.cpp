// The answer split and its framing against their definitions: the body is
// what follows the first blank line of the text before the first NUL, and the
// header's Content-Length fields say how long it is, whatever pieces the
// answer arrives in.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "request/http_answer.h"

namespace {

// What ends an HTTP header, whatever the server sends before it.
constexpr std::string_view Blank_Line = "\r\n\r\n";
constexpr std::string_view Line_End = "\r\n";
constexpr std::string_view Length_Name = "content-length:";
// Lengths past the limit are all one: too long.
constexpr std::size_t Too_Long = Answer_Limit + 1;

// A field's value: a plain decimal number (capped at Too_Long), or none.
struct Model_Length {
  bool number = false;
  std::size_t value = 0;
  bool operator!=(const Model_Length& other) const {
    return number != other.number || value != other.value;
  }
};

Model_Length Model_Value(std::string_view value) {
  const std::size_t begin = value.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  value = value.substr(begin, value.find_last_not_of(" \t") + 1 - begin);
  if (value.find_first_not_of("0123456789") != std::string_view::npos) return {};
  const std::size_t first = value.find_first_not_of('0');
  const std::string_view digits = first == std::string_view::npos ? "0" : value.substr(first);
  // Past nine digits a number is too long whatever they are.
  if (digits.size() > 9) return {true, Too_Long};
  const std::size_t number = std::stoul(std::string(digits));
  return {true, number > Answer_Limit ? Too_Long : number};
}

bool Is_Length_Name(std::string_view line) {
  if (line.size() < Length_Name.size()) return false;
  for (std::size_t i = 0; i < Length_Name.size(); ++i) {
    const char c = line[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != Length_Name[i]) {
      return false;
    }
  }
  return true;
}

// The framing of a header, the text before its blank line.
Answer_Frame Model_Frame(std::string_view header) {
  Answer_Frame frame;
  frame.body_offset = header.size() + Blank_Line.size();
  bool seen = false;
  Model_Length length;
  std::size_t line = 0;
  for (std::size_t at = 0; at < header.size(); ++line) {
    std::size_t end = header.find(Line_End, at);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view text = header.substr(at, end - at);
    at = end + Line_End.size();
    if (line == 0 || !Is_Length_Name(text)) continue;
    const Model_Length read = Model_Value(text.substr(Length_Name.size()));
    if (seen && read != length) {
      frame.framing = Answer_Framing::Conflicting;
      return frame;
    }
    seen = true;
    length = read;
  }
  if (!length.number) {
    frame.framing = Answer_Framing::To_Close;
  } else if (frame.body_offset + length.value > Answer_Limit) {
    frame.framing = Answer_Framing::Over_Limit;
  } else {
    frame.framing = Answer_Framing::Framed;
    frame.body_length = length.value;
  }
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly the answer's size, so a read past its end is caught.
  const std::unique_ptr<char[]> answer(new char[size]);
  if (size > 0) std::memcpy(answer.get(), data, size);

  // The answer is text that ends at its first NUL.
  const std::string_view whole(answer.get(), size);
  const std::size_t nul = whole.find('\0');
  const std::string_view text = whole.substr(0, nul);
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

  // The framing, fed whole and fed in pieces that the bytes themselves size.
  Answer_Frame at_once;
  Feed_Answer_Frame(answer.get(), size, &at_once);
  Answer_Frame in_pieces;
  for (std::size_t length = 0; length < size;
       length += 1 + static_cast<unsigned char>(answer[length]) % 16) {
    Feed_Answer_Frame(answer.get(), length, &in_pieces);
  }
  Feed_Answer_Frame(answer.get(), size, &in_pieces);
  FUZZ_REQUIRE(in_pieces.framing == at_once.framing);
  FUZZ_REQUIRE(in_pieces.body_offset == at_once.body_offset);
  FUZZ_REQUIRE(in_pieces.body_length == at_once.body_length);

  if (header_end != std::string_view::npos) {
    const Answer_Frame model = Model_Frame(text.substr(0, header_end));
    FUZZ_REQUIRE(at_once.framing == model.framing);
    FUZZ_REQUIRE(at_once.body_offset == model.body_offset);
    if (model.framing == Answer_Framing::Framed) {
      FUZZ_REQUIRE(at_once.body_length == model.body_length);
      FUZZ_REQUIRE(Answer_Whole(at_once, size) == (size >= body + model.body_length));
    }
  } else {
    // A NUL ends the text without a header once the search has reached it,
    // which needs a blank line's room after it.
    const bool nul_reached = nul != std::string_view::npos && nul + Blank_Line.size() <= size;
    FUZZ_REQUIRE(at_once.framing ==
                 (nul_reached ? Answer_Framing::To_Close : Answer_Framing::Header));
  }
  FUZZ_REQUIRE(at_once.framing == Answer_Framing::Framed || !Answer_Whole(at_once, size));
  return 0;
}
