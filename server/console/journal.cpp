#include "server/console/journal.h"

#include <chrono>

namespace {

const char* Kind_Name(Journal_Kind kind) { return kind == Journal_Kind::Http ? "http" : "stream"; }

bool Matches(const Journal_Entry& entry, const Journal_Filter& filter) {
  return entry.id > filter.since && (filter.kind.empty() || filter.kind == Kind_Name(entry.kind)) &&
         (filter.key.empty() || filter.key == entry.key) &&
         (filter.symbol.empty() || filter.symbol == entry.symbol);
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

}  // namespace

std::size_t Entry_Bytes(const Journal_Entry& entry) {
  std::size_t bytes = sizeof entry + entry.client_address.size() + entry.method.size() +
                      entry.path.size() + entry.target.size() + entry.data_kind.size() +
                      entry.fault.size() + entry.content_type.size() + entry.not_sent.size() +
                      entry.event.size() + entry.reason.size() + entry.key.size() +
                      entry.symbol.size() + entry.line_kind.size() + entry.last_line.size();
  for (const auto& [name, value] : entry.query) {
    bytes += sizeof(std::pair<std::string, std::string>) + name.size() + value.size();
  }
  return bytes;
}

std::uint64_t Add_Entry(Journal& journal, Journal_Entry entry) {
  if (!journal.keeping) return 0;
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
  return Add_Locked(journal, std::move(entry));
}

void Note_Disconnect(Journal& journal, Journal_Entry entry, bool connected) {
  if (!journal.keeping) return;
  const std::lock_guard<std::mutex> guard(journal.lock);
  if (connected && journal.totals.connections > 0) --journal.totals.connections;
  Add_Locked(journal, std::move(entry));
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
  for (const Journal_Entry& entry : journal.entries) {
    if (reading.entries.size() >= filter.limit) break;
    if (Matches(entry, filter)) reading.entries.push_back(entry);
  }
  return reading;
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
}

std::int64_t Utc_Now_Ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
