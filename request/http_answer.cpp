#include "request/http_answer.h"

#include <cstring>

#include "common/server_interface.h"

long Answer_Body(const char* answer, std::size_t length, std::size_t* body_length) {
  const void* nul = std::memchr(answer, '\0', length);
  if (nul != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(nul) - answer);
  const std::size_t end_size = std::strlen(Header_End);
  for (std::size_t at = 0; at + end_size <= length; ++at) {
    if (std::memcmp(answer + at, Header_End, end_size) == 0) {
      const std::size_t body = at + end_size;
      if (body == length) return -1;
      *body_length = length - body;
      return static_cast<long>(body);
    }
  }
  return -1;
}
