#include "server/protocol/line_reader.h"

#include <algorithm>
#include <cstring>

void Feed_Lines(Line_Reader& reader, const char* bytes, std::size_t size,
                const std::function<bool(Line_Piece, const std::string&)>& take) {
  std::size_t at = 0;
  while (at < size) {
    const void* feed = std::memchr(bytes + at, '\n', size - at);
    const std::size_t end = feed == nullptr ? size : static_cast<const char*>(feed) - bytes;
    if (reader.dropping) {
      at = end;
    } else {
      // held never passes limit + 1 bytes: a line that gets there is handed
      // on as it stands.
      const std::size_t count = std::min(end - at, reader.limit + 1 - reader.held.size());
      reader.held.append(bytes + at, count);
      at += count;
      if (reader.held.size() > reader.limit) {
        reader.dropping = reader.rest == Over_Long_Rest::Dropped;
        const bool go_on = take(Line_Piece::Over_Long, reader.held);
        reader.held.clear();
        if (!go_on) return;
        continue;
      }
    }
    if (feed == nullptr) return;
    ++at;
    if (reader.dropping) {
      reader.dropping = false;
      continue;
    }
    reader.carriage_return = !reader.held.empty() && reader.held.back() == '\r';
    if (reader.carriage_return) reader.held.pop_back();
    const bool go_on = take(Line_Piece::Whole, reader.held);
    reader.held.clear();
    if (!go_on) return;
  }
}
