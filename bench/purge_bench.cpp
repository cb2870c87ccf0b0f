// The purge of a table of 1 000 or 100 000 records of one lifetime when
// nothing, one or ten records are due: it should cost what it releases,
// whatever the table's size. The floor keeps its records in a standard hash
// map and their keys in a standard deque in filing order, under a standard
// mutex, and pops the due ones from the deque's front.
//
// The table reads the suite's clock. Each purge of a batch moves it on one
// tick, which makes the oldest tick's records due; between batches, with the
// timer paused, as many records as the batch released are filed at the newest
// end, so the table keeps its size. Times are per batch; the script that
// writes the table divides them by the "batch" counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "bench/bench_common.h"
#include "bench/benchmarks.h"
#include "common/keyed_table.h"
#include "platform.h"

namespace {

constexpr std::size_t Table_Sizes[] = {1000, 100000};
// Records a batch releases: the batch is this many purges, each releasing
// one, or a tenth as many, each releasing ten. A batch that releases nothing
// is as many purges.
constexpr std::size_t Released_Per_Batch = 1000;
constexpr std::size_t Payload_Bytes = 60;
constexpr char Purge_Letter = 'E';

struct Purge_Case {
  const char* name;
  std::size_t due;  // records due at each purge
};

constexpr Purge_Case Cases[] = {{"none_due", 0}, {"one_due", 1}, {"ten_due", 10}};

std::atomic<std::int64_t> bench_clock{0};

std::int64_t Bench_Clock() { return bench_clock.load(std::memory_order_relaxed); }

// When each tick's records are filed and when they fall due: a table of size
// records filed per_tick a tick has ticks ticks' worth, and a record filed at
// tick t falls due once the clock passes t + lifetime.
struct Purge_Plan {
  std::size_t per_tick = 0;
  std::int64_t ticks = 0;
  std::int64_t lifetime = 0;
  std::size_t purges = 0;  // per batch
};

Purge_Plan Make_Plan(std::size_t size, const Purge_Case& purge) {
  Purge_Plan plan;
  plan.per_tick = std::max<std::size_t>(purge.due, 1);
  plan.ticks = static_cast<std::int64_t>(size / plan.per_tick);
  plan.lifetime = plan.ticks;
  plan.purges = purge.due > 0 ? Released_Per_Batch / purge.due : Released_Per_Batch;
  return plan;
}

// Hands out the keys of the records filed, each new within any table.
struct Key_Source {
  std::size_t next = 0;
  std::string Next() { return Numbered_Key(Purge_Letter, next++); }
};

// ---- Ours -------------------------------------------------------------------

struct Locked_Table {
  Record_Table table;
  Lock lock;
};

// Files the records of ticks [first, end) at the table's newest end; the
// clock stands at each tick while its records are made.
void File_Ticks(Locked_Table& filing, const Purge_Plan& plan, std::int64_t first, std::int64_t end,
                Key_Source& keys) {
  const std::string payload(Payload_Bytes, 'p');
  const std::int64_t now = bench_clock.load();
  for (std::int64_t tick = first; tick < end; ++tick) {
    bench_clock.store(tick);
    for (std::size_t i = 0; i < plan.per_tick; ++i) {
      Keyed_Record* record = Make_Record(keys.Next().c_str(), payload.c_str(), plan.lifetime);
      Lock_Hold hold(filing.lock);
      if (record != nullptr && !Put_Record(filing.table, record)) Release_Record(record);
    }
  }
  bench_clock.store(now);
}

void Purge_Ours(benchmark::State& state, std::size_t size, Purge_Case purge) {
  const Purge_Plan plan = Make_Plan(size, purge);
  Set_Record_Clock(Bench_Clock);
  Key_Source keys;
  Locked_Table filing;
  File_Ticks(filing, plan, 0, plan.ticks, keys);
  // Nothing is due until the clock passes the first tick's expiry.
  std::int64_t now = plan.lifetime;
  std::int64_t next_tick = plan.ticks;
  bench_clock.store(now);
  const std::int64_t step = purge.due > 0 ? 1 : 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < plan.purges; ++i) {
      now += step;
      bench_clock.store(now, std::memory_order_relaxed);
      Lock_Hold hold(filing.lock);
      Purge_Expired(filing.table);
    }
    if (step > 0) {
      state.PauseTiming();
      File_Ticks(filing, plan, next_tick, next_tick + static_cast<std::int64_t>(plan.purges), keys);
      next_tick += static_cast<std::int64_t>(plan.purges);
      state.ResumeTiming();
    }
  }
  if (HASH_COUNT(filing.table.head) != size) state.SkipWithError("wrong table size");
  state.counters["batch"] = static_cast<double>(plan.purges);
  Lock_Hold hold(filing.lock);
  Clear_Table(filing.table);
  Set_Record_Clock(nullptr);
}

// ---- Floor ------------------------------------------------------------------

struct Floor_Table {
  std::mutex lock;
  std::unordered_map<std::string, std::string> records;
  std::deque<std::pair<std::int64_t, std::string>> order;  // expiry and key, oldest first
};

void Floor_File_Ticks(Floor_Table& table, const Purge_Plan& plan, std::int64_t first,
                      std::int64_t end, Key_Source& keys) {
  const std::string payload(Payload_Bytes, 'p');
  for (std::int64_t tick = first; tick < end; ++tick) {
    for (std::size_t i = 0; i < plan.per_tick; ++i) {
      std::string key = keys.Next();
      std::lock_guard<std::mutex> hold(table.lock);
      table.records.insert_or_assign(key, payload);
      table.order.emplace_back(tick + plan.lifetime, std::move(key));
    }
  }
}

void Floor_Purge(Floor_Table& table, std::int64_t now) {
  while (!table.order.empty() && table.order.front().first < now) {
    table.records.erase(table.order.front().second);
    table.order.pop_front();
  }
}

void Purge_Floor(benchmark::State& state, std::size_t size, Purge_Case purge) {
  const Purge_Plan plan = Make_Plan(size, purge);
  Key_Source keys;
  Floor_Table table;
  Floor_File_Ticks(table, plan, 0, plan.ticks, keys);
  std::int64_t now = plan.lifetime;
  std::int64_t next_tick = plan.ticks;
  const std::int64_t step = purge.due > 0 ? 1 : 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < plan.purges; ++i) {
      now += step;
      benchmark::DoNotOptimize(now);
      std::lock_guard<std::mutex> hold(table.lock);
      Floor_Purge(table, now);
    }
    if (step > 0) {
      state.PauseTiming();
      Floor_File_Ticks(table, plan, next_tick, next_tick + static_cast<std::int64_t>(plan.purges),
                       keys);
      next_tick += static_cast<std::int64_t>(plan.purges);
      state.ResumeTiming();
    }
  }
  if (table.records.size() != size) state.SkipWithError("wrong table size");
  state.counters["batch"] = static_cast<double>(plan.purges);
}

}  // namespace

void Register_Purge_Benchmarks() {
  for (const Purge_Case& purge : Cases) {
    for (std::size_t size : Table_Sizes) {
      const std::string name =
          std::string("purge/") + purge.name + "/" + std::to_string(size) + "_records/";
      With_Quartiles(
          benchmark::RegisterBenchmark((name + "ours").c_str(), Purge_Ours, size, purge));
      With_Quartiles(
          benchmark::RegisterBenchmark((name + "floor").c_str(), Purge_Floor, size, purge));
    }
  }
}
