#include "server/console/journal.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace {

const char* Kind_Name(Journal_Kind kind) { return kind == Journal_Kind::Http ? "http" : "stream"; }

std::size_t Missed_Locked(const Journal& journal, std::uint64_t since) {
  const std::uint64_t first =
      journal.entries.empty() ? journal.next_id : journal.entries.front().id;
  const std::uint64_t gone_from = std::max(since + 1, journal.cleared_through + 1);
  return first > gone_from ? static_cast<std::size_t>(first - gone_from) : 0;
}

void Drop_Beyond_Bounds(Journal& journal) {
  while (!journal.entries.empty() &&
         (journal.entries.size() > journal.entry_limit || journal.bytes > journal.byte_limit)) {
    journal.bytes -= Entry_Bytes(journal.entries.front());
    journal.entries.pop_front();
    ++journal.dropped;
  }
}

std::uint64_t Add_Locked(Journal& journal, Journal_Entry entry) {
  entry.id = journal.next_id++;
  journal.bytes += Entry_Bytes(entry);
  journal.entries.push_back(std::move(entry));
  Drop_Beyond_Bounds(journal);
  return journal.next_id - 1;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

std::size_t Headers_Bytes(const Header_List& headers) {
  std::size_t bytes = 0;
  for (const auto& [name, value] : headers) {
    bytes += sizeof(std::pair<std::string, std::string>) + name.size() + value.size();
  }
  return bytes;
}

void Notify_Added(Journal& journal) {
  if (journal.added) journal.added();
}

}  // namespace

std::string Body_Head(std::string_view body, const std::string& secret) {
  // Masked before the cut, so no field the cut keeps a part of is left out
  // of the masking.
  body = body.substr(0, Body_Head_Bytes + secret.size() + 1);
  std::size_t end = 0;
  for (std::size_t line = 0; line < Body_Head_Lines && end < body.size(); ++line) {
    const std::size_t feed = body.find('\n', end);
    end = feed == std::string_view::npos ? body.size() : feed + 1;
  }
  std::string head;
  std::size_t field = 0;
  for (std::size_t at = 0; at <= end; ++at) {
    if (at < end && body[at] != ',' && body[at] != '\n' && body[at] != '\r') continue;
    const std::string_view text = body.substr(field, at - field);
    head += !secret.empty() && text == secret ? "***" : std::string(text);
    if (at < end) head += body[at];
    field = at + 1;
  }
  head.resize(std::min(head.size(), Body_Head_Bytes));
  return head;
}

Header_List Head_Headers(const std::string& head) {
  Header_List headers;
  std::size_t at = 0;
  bool first = true;
  while (at < head.size() && headers.size() < Journal_Header_Limit) {
    std::size_t feed = head.find('\n', at);
    if (feed == std::string::npos) feed = head.size();
    std::string line = head.substr(at, feed - at);
    at = feed + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      if (first) continue;  // empty lines before the first line
      break;
    }
    if (first) {
      first = false;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Trimmed(line.substr(0, colon));
    const std::string lower = Lower(name);
    const bool secret = lower == "authorization" || lower == "proxy-authorization" ||
                        lower == "cookie" || lower == "set-cookie";
    headers.emplace_back(std::move(name), secret ? "***" : Trimmed(line.substr(colon + 1)));
  }
  return headers;
}

std::size_t Entry_Bytes(const Journal_Entry& entry) {
  std::size_t bytes = sizeof entry + entry.client_address.size() + entry.method.size() +
                      entry.path.size() + entry.target.size() + entry.data_kind.size() +
                      entry.fault.size() + entry.content_type.size() + entry.not_sent.size() +
                      entry.event.size() + entry.reason.size() + entry.key.size() +
                      entry.symbol.size() + entry.line_kind.size() + entry.last_line.size() +
                      entry.body_head.size() + Headers_Bytes(entry.request_headers) +
                      Headers_Bytes(entry.response_headers);
  return bytes + Headers_Bytes(entry.query);
}

std::uint64_t Add_Entry(Journal& journal, Journal_Entry entry) {
  if (!journal.keeping) return 0;
  std::uint64_t id = 0;
  {
    const std::lock_guard<std::mutex> guard(journal.lock);
    Journal_Totals& totals = journal.totals;
    if (entry.kind == Journal_Kind::Http) {
      ++totals.by_kind_and_status[(entry.data_kind.empty() ? "other" : entry.data_kind) + " " +
                                  (entry.sent ? std::to_string(entry.status) : "not sent")];
    } else if (entry.event == "connect") {
      ++totals.connections;
    } else if (entry.event == "subscribe") {
      ++totals.subscriptions;
    }
    id = Add_Locked(journal, std::move(entry));
  }
  Notify_Added(journal);
  return id;
}

void Note_Disconnect(Journal& journal, Journal_Entry entry, bool connected) {
  if (!journal.keeping) return;
  {
    const std::lock_guard<std::mutex> guard(journal.lock);
    if (connected && journal.totals.connections > 0) --journal.totals.connections;
    Add_Locked(journal, std::move(entry));
  }
  Notify_Added(journal);
}

void Note_Line(Journal& journal, std::uint64_t subscription_id, const std::string& line,
               bool dropped, std::int64_t now_ms) {
  if (!journal.keeping) return;
  const std::lock_guard<std::mutex> guard(journal.lock);
  if (!dropped) ++journal.totals.lines_sent;
  if (journal.entries.empty() || subscription_id < journal.entries.front().id ||
      subscription_id > journal.entries.back().id) {
    return;
  }
  Journal_Entry& entry = journal.entries[subscription_id - journal.entries.front().id];
  if (dropped) {
    ++entry.lines_dropped;
    return;
  }
  ++entry.lines_sent;
  journal.bytes += line.size();
  journal.bytes -= entry.last_line.size();
  entry.last_line = line;
  entry.last_line_ms = now_ms;
  Drop_Beyond_Bounds(journal);
}

Journal_Reading Read_Journal(Journal& journal, const Journal_Filter& filter) {
  const std::lock_guard<std::mutex> guard(journal.lock);
  Journal_Reading reading;
  reading.dropped = journal.dropped;
  reading.through = journal.next_id - 1;
  const std::uint64_t first =
      journal.entries.empty() ? journal.next_id : journal.entries.front().id;
  const std::uint64_t wanted = filter.since + 1;
  reading.missed = Missed_Locked(journal, filter.since);
  for (std::size_t index = wanted > first ? static_cast<std::size_t>(wanted - first) : 0;
       index < journal.entries.size(); ++index) {
    const Journal_Entry& entry = journal.entries[index];
    if (reading.entries.size() >= filter.limit) {
      reading.through = entry.id - 1;
      break;
    }
    if (Matches(entry, filter)) reading.entries.push_back(entry);
  }
  return reading;
}

bool Matches(const Journal_Entry& entry, const Journal_Filter& filter) {
  return entry.id > filter.since && (filter.kind.empty() || filter.kind == Kind_Name(entry.kind)) &&
         (filter.key.empty() || filter.key == entry.key) &&
         (filter.symbol.empty() || filter.symbol == entry.symbol);
}

std::size_t Missed_After(Journal& journal, std::uint64_t since) {
  const std::lock_guard<std::mutex> guard(journal.lock);
  return Missed_Locked(journal, since);
}

std::uint64_t Newest_Id(Journal& journal) {
  const std::lock_guard<std::mutex> guard(journal.lock);
  return journal.next_id - 1;
}

Journal_Totals Read_Totals(Journal& journal) {
  const std::lock_guard<std::mutex> guard(journal.lock);
  return journal.totals;
}

Journal_Held Read_Held(Journal& journal) {
  const std::lock_guard<std::mutex> guard(journal.lock);
  return {journal.entries.size(), journal.bytes, journal.dropped};
}

void Clear_Journal(Journal& journal) {
  const std::lock_guard<std::mutex> guard(journal.lock);
  journal.entries.clear();
  journal.bytes = 0;
  journal.dropped = 0;
  journal.cleared_through = journal.next_id - 1;
}

std::int64_t Utc_Now_Ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
