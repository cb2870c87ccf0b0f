// The stream reader's filing of one 9999-byte receive of 60-byte lines into
// tables of 10, 1 000 and 100 000 live keys: the line splitter hands each line
// to a sink that files it as the reader does (make the record, then file the
// records sixteen to a hold of the table's lock, with a purge step). The
// floor splits with memchr and puts each line in a standard hash map under a
// standard mutex: no record, no purge.
//
// The receives are cut from one stream of lines whose keys run through the
// table's keys in turn, so every line replaces a live key and the table keeps
// its size; lines run on across receives, as they do from a server.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bench/bench_common.h"
#include "bench/benchmarks.h"
#include "common/build_settings.h"
#include "common/keyed_table.h"
#include "common/server_interface.h"
#include "platform.h"
#include "streaming/line_splitter.h"

namespace {

constexpr std::size_t Live_Keys[] = {10, 1000, 100000};
constexpr std::size_t Line_Bytes = 60;  // the line feed included
constexpr std::size_t Receive_Bytes = Receive_Limit;
// The fewest lines that fill whole receives: lcm(60, 9999) bytes.
constexpr std::size_t Lines_Per_Cycle = 3333;
static_assert(Lines_Per_Cycle * Line_Bytes % Receive_Bytes == 0, "the stream wraps at a receive");
constexpr char Line_Letter = 'L';

// A stream of lines whose keys run through live_keys keys, at least one line
// per key, a whole number of receives long.
const std::string& Stream_For(std::size_t live_keys) {
  static std::map<std::size_t, std::string> streams;
  std::string& stream = streams[live_keys];
  if (!stream.empty()) return stream;
  const std::size_t cycles = (live_keys + Lines_Per_Cycle - 1) / Lines_Per_Cycle;
  const std::size_t lines = cycles * Lines_Per_Cycle;
  stream.reserve(lines * Line_Bytes);
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line = Numbered_Key(Line_Letter, i % live_keys) + ";1.23456;1.23467;";
    line.resize(Line_Bytes - 1, '7');
    stream += line;
    stream += '\n';
  }
  return stream;
}

// Hands each receive of the stream in turn, wrapping at its end.
struct Receive_Cursor {
  const std::string& stream;
  std::size_t at = 0;
  const char* Next() {
    const char* receive = stream.data() + at;
    at = (at + Receive_Bytes) % stream.size();
    return receive;
  }
};

// ---- Ours -------------------------------------------------------------------

// The reader makes a receive's records outside the lock and files them this
// many to a hold of it.
constexpr std::size_t Filing_Batch = 16;

struct Filing_Table {
  Record_Table table;
  Lock lock;
  Keyed_Record* batch[Filing_Batch];
  std::size_t batch_count = 0;
  // The records the last batch replaced, for the next lines of their lengths.
  Keyed_Record* spares[Filing_Batch];
  std::size_t spare_count = 0;
};

void Release_Spares(Filing_Table& filing) {
  for (std::size_t i = 0; i < filing.spare_count; ++i) Release_Record(filing.spares[i]);
  filing.spare_count = 0;
}

// What the reader's File_Batch does with the records made.
void File_Batch(Filing_Table& filing) {
  Keyed_Record* refused[Filing_Batch];
  std::size_t refused_count = 0;
  Keyed_Record* replaced[Filing_Batch];
  std::size_t replaced_count = 0;
  {
    Lock_Hold hold(filing.lock);
    for (std::size_t i = 0; i < filing.batch_count; ++i) {
      Keyed_Record* older = nullptr;
      if (!Put_Record(filing.table, filing.batch[i], &older)) {
        refused[refused_count++] = filing.batch[i];
      } else if (older != nullptr) {
        replaced[replaced_count++] = older;
      }
    }
    Purge_Expired_Up_To(filing.table, Purge_Step_Records);
  }
  filing.batch_count = 0;
  for (std::size_t i = 0; i < refused_count; ++i) Release_Record(refused[i]);
  Release_Spares(filing);
  for (std::size_t i = 0; i < replaced_count; ++i) filing.spares[i] = replaced[i];
  filing.spare_count = replaced_count;
}

// What the reader's File_Line does with a line.
void File_Line(const char* line, std::size_t length, void* context) {
  auto& filing = *static_cast<Filing_Table*>(context);
  Keyed_Record* spare = nullptr;
  for (std::size_t i = 0; i < filing.spare_count && spare == nullptr; ++i) {
    if (filing.spares[i]->length == length) {
      spare = filing.spares[i];
      filing.spares[i] = filing.spares[--filing.spare_count];
    }
  }
  Keyed_Record* record = spare != nullptr ? Remake_Line_Record(spare, line, length, Line_Lifetime)
                                          : Make_Line_Record(line, length, Line_Lifetime);
  if (record == nullptr) return;
  filing.batch[filing.batch_count++] = record;
  if (filing.batch_count == Filing_Batch) File_Batch(filing);
}

// One receive, filed as the reader files it.
void File_Receive(Line_Assembly& assembly, const char* receive, Filing_Table& filing) {
  Split_Lines(assembly, receive, Receive_Bytes, File_Line, &filing);
  File_Batch(filing);
}

void Filing_Ours(benchmark::State& state, std::size_t live_keys) {
  Receive_Cursor cursor{Stream_For(live_keys)};
  Filing_Table filing;
  static Line_Assembly assembly;
  Drop_Held_Line(assembly);
  // The first pass over the stream fills the table with every key.
  for (std::size_t filed = 0; filed < cursor.stream.size(); filed += Receive_Bytes) {
    File_Receive(assembly, cursor.Next(), filing);
  }
  for (auto _ : state) File_Receive(assembly, cursor.Next(), filing);
  if (HASH_COUNT(filing.table.head) != live_keys) state.SkipWithError("wrong table size");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Receive_Bytes));
  Lock_Hold hold(filing.lock);
  Clear_Table(filing.table);
  Release_Spares(filing);
}

// ---- Floor ------------------------------------------------------------------

struct Floor_Reader {
  std::string held;  // the piece of a line the last receive ended with
  std::mutex lock;
  std::unordered_map<std::string, std::string> lines;
};

void Floor_Insert(Floor_Reader& reader, const char* line, std::size_t length) {
  std::string key(line, length < Key_Length ? length : Key_Length);
  std::string value(line, length);
  std::lock_guard<std::mutex> hold(reader.lock);
  reader.lines.insert_or_assign(std::move(key), std::move(value));
}

void Floor_Split(Floor_Reader& reader, const char* bytes, std::size_t length) {
  const char* end = bytes + length;
  while (bytes < end) {
    const auto* feed =
        static_cast<const char*>(std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes)));
    if (feed == nullptr) {
      reader.held.append(bytes, end);
      return;
    }
    if (reader.held.empty()) {
      Floor_Insert(reader, bytes, static_cast<std::size_t>(feed - bytes));
    } else {
      reader.held.append(bytes, feed);
      Floor_Insert(reader, reader.held.data(), reader.held.size());
      reader.held.clear();
    }
    bytes = feed + 1;
  }
}

void Filing_Floor(benchmark::State& state, std::size_t live_keys) {
  Receive_Cursor cursor{Stream_For(live_keys)};
  Floor_Reader reader;
  for (std::size_t filed = 0; filed < cursor.stream.size(); filed += Receive_Bytes) {
    Floor_Split(reader, cursor.Next(), Receive_Bytes);
  }
  for (auto _ : state) Floor_Split(reader, cursor.Next(), Receive_Bytes);
  if (reader.lines.size() != live_keys) state.SkipWithError("wrong table size");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Receive_Bytes));
}

}  // namespace

void Register_Filing_Benchmarks() {
  for (std::size_t live_keys : Live_Keys) {
    const std::string name = "filing/" + std::to_string(live_keys) + "_keys/";
    With_Quartiles(benchmark::RegisterBenchmark((name + "ours").c_str(), Filing_Ours, live_keys));
    With_Quartiles(benchmark::RegisterBenchmark((name + "floor").c_str(), Filing_Floor, live_keys));
  }
}
