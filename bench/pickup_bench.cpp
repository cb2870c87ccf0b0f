// The pickup: a missing key, and present keys with 16 B, 1 KiB and 64 KiB
// payloads, each in tables of 10, 10 000 and 100 000 records. The floor takes
// the record out of a standard hash map under a standard mutex and copies its
// bytes into reused UTF-16 storage outside the lock.
//
// A pickup takes its record, so the records of a batch are filed again
// between batches with the timer paused. Times are per batch; the script
// that writes the table divides them by the "batch" counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_common.h"
#include "bench/benchmarks.h"
#include "common/keyed_table.h"
#include "common/pickup.h"
#include "common/text.h"
#include "host/script_host.h"
#include "host/wide_text.h"
#include "platform.h"

namespace {

constexpr std::size_t Table_Sizes[] = {10, 10000, 100000};
// Pickups timed together: enough that pausing the timer between batches,
// which costs about a microsecond here, adds about a nanosecond to each.
constexpr std::size_t Batch_Size = 1000;
// Each table gives up at most half its records in a batch, so a small table
// never runs empty: the batch is spread over as many tables as that needs.
constexpr std::size_t Taken_Share = 2;
// The payload of the records that are not picked up.
constexpr std::size_t Other_Payload = 64;
constexpr std::int64_t Lifetime = 600;
constexpr char Filed_Letter = 'P';
constexpr char Missing_Letter = 'X';

struct Pickup_Case {
  const char* name;
  std::size_t payload;  // 0: the key is missing
};

constexpr Pickup_Case Cases[] = {
    {"miss", 0}, {"hit_16B", 16}, {"hit_1KiB", 1024}, {"hit_64KiB", 64 * 1024}};

// One pickup of a batch: the table it asks and the key it asks for.
struct Pickup_Step {
  std::size_t table;
  std::string key;
  std::u16string wide_key;
};

// What one run files and picks up: tables of table_size records, and the
// batch, which asks each table for every Taken_Share-th of its keys.
struct Pickup_Plan {
  std::size_t tables = 0;
  std::size_t table_size = 0;
  std::vector<Pickup_Step> batch;
  std::string batch_payload;
  std::string other_payload;
};

Pickup_Plan Make_Plan(std::size_t table_size, const Pickup_Case& pickup) {
  Pickup_Plan plan;
  const std::size_t per_table = table_size / Taken_Share;
  plan.tables = (Batch_Size + per_table - 1) / per_table;
  plan.table_size = table_size;
  for (std::size_t i = 0; i < Batch_Size; ++i) {
    const std::size_t index = i % per_table * Taken_Share;
    const std::string key = Numbered_Key(pickup.payload > 0 ? Filed_Letter : Missing_Letter, index);
    plan.batch.push_back({i / per_table, key, Wide(key)});
  }
  plan.batch_payload.assign(pickup.payload, 'b');
  plan.other_payload.assign(Other_Payload, 'o');
  return plan;
}

// The payload filed at first under the index-th key of a table: the case's
// payload for the keys the batch picks up, Other_Payload for the rest, so a
// large table of large payloads does not take gigabytes.
const std::string& Payload_Of(const Pickup_Plan& plan, std::size_t index) {
  const std::size_t picked = std::min(plan.table_size / Taken_Share, Batch_Size);
  return !plan.batch_payload.empty() && index % Taken_Share == 0 && index / Taken_Share < picked
             ? plan.batch_payload
             : plan.other_payload;
}

// ---- Ours -------------------------------------------------------------------

struct Locked_Table {
  Record_Table table;
  Lock lock;
};

void File_Ours(Locked_Table& filing, const std::string& key, const std::string& payload) {
  Keyed_Record* record = Make_Record(key.c_str(), payload.c_str(), Lifetime);
  if (record == nullptr) return;
  Lock_Hold hold(filing.lock);
  if (!Put_Record(filing.table, record)) Release_Record(record);
}

void Pickup_Ours(benchmark::State& state, std::size_t table_size, Pickup_Case pickup) {
  const Pickup_Plan plan = Make_Plan(table_size, pickup);
  std::vector<Locked_Table> tables(plan.tables);
  for (Locked_Table& filing : tables) {
    for (std::size_t i = 0; i < plan.table_size; ++i) {
      File_Ours(filing, Numbered_Key(Filed_Letter, i), Payload_Of(plan, i));
    }
  }
  int length = 0;
  for (auto _ : state) {
    for (const Pickup_Step& step : plan.batch) {
      Locked_Table& filing = tables[step.table];
      benchmark::DoNotOptimize(Pick_Up(filing.table, filing.lock, &length, step.wide_key.c_str()));
    }
    if (pickup.payload > 0) {
      state.PauseTiming();
      for (const Pickup_Step& step : plan.batch) {
        File_Ours(tables[step.table], step.key, plan.batch_payload);
      }
      state.ResumeTiming();
    }
  }
  if (static_cast<std::size_t>(length) != pickup.payload) state.SkipWithError("wrong answer");
  state.counters["batch"] = static_cast<double>(plan.batch.size());
  for (Locked_Table& filing : tables) {
    Lock_Hold hold(filing.lock);
    Clear_Table(filing.table);
  }
}

// ---- Floor ------------------------------------------------------------------

struct Floor_Table {
  std::mutex lock;
  std::unordered_map<std::string, std::string> records;
};

// The calling thread's answer, reused from pickup to pickup.
std::u16string floor_answer;

const char16_t* Floor_Pick_Up(Floor_Table& table, int* length_out, const char16_t* key) {
  *length_out = 0;
  char narrow[Pickup_Key_Limit];
  std::size_t key_length = 0;
  for (; key_length < Pickup_Key_Limit && key[key_length] != u'\0'; ++key_length) {
    if (key[key_length] > 0xFF) {
      key_length = 0;
      break;
    }
    narrow[key_length] = static_cast<char>(key[key_length]);
  }
  const std::string wanted(narrow, std::min<std::size_t>(key_length, Key_Length));
  std::string payload;
  {
    std::lock_guard<std::mutex> hold(table.lock);
    const auto found = table.records.find(wanted);
    if (found == table.records.end()) return u"";
    payload = std::move(found->second);
    table.records.erase(found);
  }
  const std::size_t length = payload.size();
  if (floor_answer.size() < length + 1) floor_answer.resize(length + 1);
  for (std::size_t i = 0; i < length; ++i) {
    floor_answer[i] = static_cast<char16_t>(static_cast<unsigned char>(payload[i]));
  }
  floor_answer[length] = u'\0';
  *length_out = static_cast<int>(length);
  return floor_answer.data();
}

void File_Floor(Floor_Table& table, const std::string& key, const std::string& payload) {
  std::lock_guard<std::mutex> hold(table.lock);
  table.records.insert_or_assign(key, payload);
}

void Pickup_Floor(benchmark::State& state, std::size_t table_size, Pickup_Case pickup) {
  const Pickup_Plan plan = Make_Plan(table_size, pickup);
  std::vector<Floor_Table> tables(plan.tables);
  for (Floor_Table& table : tables) {
    for (std::size_t i = 0; i < plan.table_size; ++i) {
      File_Floor(table, Numbered_Key(Filed_Letter, i), Payload_Of(plan, i));
    }
  }
  int length = 0;
  for (auto _ : state) {
    for (const Pickup_Step& step : plan.batch) {
      benchmark::DoNotOptimize(Floor_Pick_Up(tables[step.table], &length, step.wide_key.c_str()));
    }
    if (pickup.payload > 0) {
      state.PauseTiming();
      for (const Pickup_Step& step : plan.batch) {
        File_Floor(tables[step.table], step.key, plan.batch_payload);
      }
      state.ResumeTiming();
    }
  }
  if (static_cast<std::size_t>(length) != pickup.payload) state.SkipWithError("wrong answer");
  state.counters["batch"] = static_cast<double>(plan.batch.size());
}

}  // namespace

void Register_Pickup_Benchmarks() {
  for (const Pickup_Case& pickup : Cases) {
    for (std::size_t table_size : Table_Sizes) {
      const std::string name =
          std::string("pickup/") + pickup.name + "/" + std::to_string(table_size) + "_records/";
      With_Quartiles(
          benchmark::RegisterBenchmark((name + "ours").c_str(), Pickup_Ours, table_size, pickup));
      With_Quartiles(
          benchmark::RegisterBenchmark((name + "floor").c_str(), Pickup_Floor, table_size, pickup));
    }
  }
}
