#include "request/http_answer.h"

#include <cstring>

#include "common/server_interface.h"

namespace {

constexpr const char Length_Field[] = "content-length";
constexpr std::size_t Length_Field_Size = sizeof Length_Field - 1;
constexpr const char* Line_End = "\r\n";

// One Content-Length field's value: a number, or text that is none. A number
// past Answer_Limit is kept as Answer_Limit + 1, so no value overflows.
struct Length_Value {
  bool number = false;
  std::size_t value = 0;
};

bool Is_Blank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether line, of size bytes, is a Content-Length field; its value then
// starts at *value.
bool Is_Length_Field(const char* line, std::size_t size, std::size_t* value) {
  if (size <= Length_Field_Size || line[Length_Field_Size] != ':') return false;
  for (std::size_t i = 0; i < Length_Field_Size; ++i) {
    if (Lower(line[i]) != Length_Field[i]) return false;
  }
  *value = Length_Field_Size + 1;
  return true;
}

Length_Value Read_Length(const char* text, std::size_t size) {
  std::size_t begin = 0;
  std::size_t end = size;
  while (begin < end && Is_Blank(text[begin])) ++begin;
  while (end > begin && Is_Blank(text[end - 1])) --end;
  Length_Value read;
  if (begin == end) return read;
  for (std::size_t at = begin; at < end; ++at) {
    if (text[at] < '0' || text[at] > '9') return Length_Value{};
    const auto digit = static_cast<std::size_t>(text[at] - '0');
    if (read.value <= Answer_Limit) read.value = read.value * 10 + digit;
    if (read.value > Answer_Limit) read.value = Answer_Limit + 1;
  }
  read.number = true;
  return read;
}

// The framing that the field lines of header, the text before its blank
// line, give a body that starts at body_offset. Fields that are not numbers
// leave the body to run to the close; but when the fields disagree, a number
// with another number or with a text that is none, the answer cannot be
// framed safely either way (a relay may have read the other one): it is
// Conflicting, and fails.
Answer_Framing Header_Framing(const char* header, std::size_t size, std::size_t body_offset,
                              std::size_t* body_length) {
  const std::size_t end_size = std::strlen(Line_End);
  bool seen = false;
  Length_Value length;
  // The first line, the status line, is not examined.
  for (std::size_t at = 0, line = 0; at < size; ++line) {
    std::size_t next = at;
    while (next + end_size <= size && std::memcmp(header + next, Line_End, end_size) != 0) ++next;
    if (next + end_size > size) next = size;
    std::size_t value = 0;
    if (line > 0 && Is_Length_Field(header + at, next - at, &value)) {
      const Length_Value read = Read_Length(header + at + value, next - at - value);
      if (seen && (read.number != length.number || read.value != length.value)) {
        return Answer_Framing::Conflicting;
      }
      seen = true;
      length = read;
    }
    at = next + end_size;
  }
  if (!length.number) return Answer_Framing::To_Close;
  if (body_offset > Answer_Limit || length.value > Answer_Limit - body_offset) {
    return Answer_Framing::Over_Limit;
  }
  *body_length = length.value;
  return Answer_Framing::Framed;
}

}  // namespace

void Feed_Answer_Frame(const char* answer, std::size_t length, Answer_Frame* frame) {
  if (frame->framing != Answer_Framing::Header) return;
  const std::size_t end_size = std::strlen(Header_End);
  std::size_t at = frame->scanned;
  for (; at + end_size <= length; ++at) {
    if (answer[at] == '\0') {
      frame->framing = Answer_Framing::To_Close;
      return;
    }
    if (std::memcmp(answer + at, Header_End, end_size) != 0) continue;
    frame->body_offset = at + end_size;
    frame->framing = Header_Framing(answer, at, frame->body_offset, &frame->body_length);
    return;
  }
  frame->scanned = at;
}

bool Answer_Whole(const Answer_Frame& frame, std::size_t length) {
  return frame.framing == Answer_Framing::Framed && length >= frame.body_offset &&
         length - frame.body_offset >= frame.body_length;
}

bool Answer_Body(const char* answer, std::size_t length, std::size_t* body_offset,
                 std::size_t* body_length) {
  const std::size_t end_size = std::strlen(Header_End);
  // The header is scanned byte by byte up to its end or a NUL; the body, which
  // may be large, is searched for a NUL in one pass.
  for (std::size_t at = 0; at + end_size <= length && answer[at] != '\0'; ++at) {
    if (std::memcmp(answer + at, Header_End, end_size) != 0) continue;
    const std::size_t body = at + end_size;
    const void* nul = std::memchr(answer + body, '\0', length - body);
    const std::size_t end =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - answer) : length;
    if (end == body) return false;
    *body_offset = body;
    *body_length = end - body;
    return true;
  }
  return false;
}
