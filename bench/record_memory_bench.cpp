// Memory per filed record: 100 000 records filed in a table, for payloads of
// 16, 60 (a streamed line) and 1024 bytes. Two figures per record: the bytes
// the library asks of the allocator (the record's block and uthash's share,
// its table and bucket array as they stand), and the growth of the heap's
// bytes in use, which adds the allocator's own overhead. The floor is a
// standard hash map from key to payload, measured by the heap alone.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "bench/bench_common.h"
#include "bench/benchmarks.h"
#include "bench/process_memory.h"
#include "common/keyed_table.h"
#include "platform/allocation.h"

namespace {

constexpr std::size_t Record_Count = 100000;
constexpr std::size_t Payloads[] = {16, 60, 1024};
constexpr std::int64_t Lifetime = 600;
constexpr char Record_Letter = 'M';

// Bytes asked of the allocator while counting; the filter refuses nothing.
std::size_t asked_bytes = 0;
bool Count_Asked(std::size_t size) {
  asked_bytes += size;
  return false;
}

void Set_Counters(benchmark::State& state, std::size_t payload, double asked, double heap) {
  const double count = static_cast<double>(Record_Count);
  state.counters["payload_bytes"] = static_cast<double>(payload);
  if (asked > 0) state.counters["asked_per_record"] = asked / count;
  state.counters["heap_per_record"] = heap / count;
}

void Record_Memory_Ours(benchmark::State& state, std::size_t payload) {
  const std::string text(payload, 'm');
  for (auto _ : state) {
    Record_Table table;
    const std::size_t heap_before = Heap_Bytes_In_Use();
    std::size_t record_bytes = 0;
    for (std::size_t i = 0; i < Record_Count; ++i) {
      asked_bytes = 0;
      Set_Alloc_Filter(Count_Asked);
      Keyed_Record* record =
          Make_Record(Numbered_Key(Record_Letter, i).c_str(), text.c_str(), Lifetime);
      Set_Alloc_Filter(nullptr);
      record_bytes += asked_bytes;
      if (record == nullptr || !Put_Record(table, record)) {
        Release_Record(record);
        state.SkipWithError("out of memory");
        break;
      }
    }
    const std::size_t heap = Heap_Bytes_In_Use() - heap_before;
    const UT_hash_table* index = table.head != nullptr ? table.head->hh.tbl : nullptr;
    const std::size_t index_bytes =
        index != nullptr ? sizeof(UT_hash_table) + index->num_buckets * sizeof(UT_hash_bucket) : 0;
    Set_Counters(state, payload, static_cast<double>(record_bytes + index_bytes),
                 static_cast<double>(heap));
    Clear_Table(table);
  }
}

void Record_Memory_Floor(benchmark::State& state, std::size_t payload) {
  const std::string text(payload, 'm');
  for (auto _ : state) {
    const std::size_t heap_before = Heap_Bytes_In_Use();
    {
      std::unordered_map<std::string, std::string> records;
      for (std::size_t i = 0; i < Record_Count; ++i) {
        records.emplace(Numbered_Key(Record_Letter, i), text);
      }
      Set_Counters(state, payload, 0, static_cast<double>(Heap_Bytes_In_Use() - heap_before));
    }
  }
}

}  // namespace

void Register_Record_Memory_Benchmarks() {
  for (std::size_t payload : Payloads) {
    const std::string name = "record_memory/" + std::to_string(payload) + "B/";
    benchmark::RegisterBenchmark((name + "ours").c_str(), Record_Memory_Ours, payload)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "floor").c_str(), Record_Memory_Floor, payload)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
  }
}
