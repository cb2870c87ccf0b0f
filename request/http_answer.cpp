#include "request/http_answer.h"

#include <cstring>

#include "common/server_interface.h"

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
