// Unload of the request module, loaded by file name as the terminal loads it:
// with the worker idle in its pause after fetching a result, with an
// exchange in flight (the server holds the request unanswered), and with both
// tables at their bounds (distinct keys submitted past the full queue, never
// picked up, the worker never started), which unload clears. Only the unload
// is timed; the load, the start and the queries that bring the module where
// it should be are not.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/bench_common.h"
#include "bench/bench_server.h"
#include "bench/benchmarks.h"
#include "host/script_host.h"
#include "host/wide_text.h"
#include "request/request_state.h"
#include "request/results.h"

namespace {

using Clock = std::chrono::steady_clock;

// Load and unload cycles per repetition, and repetitions: fixed, since each
// cycle takes milliseconds of loading and fetching that are not timed. Filling
// the tables to their bounds takes about a second, so that case has one cycle
// per repetition and fewer repetitions.
constexpr int Cycles = 10;
constexpr int Repetitions = 25;
constexpr int Full_Table_Repetitions = 10;
// The worker is where it should be within this, or the cycle fails.
constexpr auto Ready_Limit = std::chrono::seconds(10);
constexpr auto Ready_Poll = std::chrono::milliseconds(1);
// After its result is filed, the worker has entered its pause within this.
constexpr auto Settle = std::chrono::milliseconds(5);
constexpr const char16_t* Query_Key = u"UNLOAD01";

// Polls ready until it answers true or Ready_Limit passes.
template <typename Ready>
bool Wait_Until(Ready ready) {
  const auto deadline = Clock::now() + Ready_Limit;
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(Ready_Poll);
  }
  return true;
}

// Loads the module, files a query and starts the worker, then waits until the
// worker is idle after fetching it, or until the server holds its exchange.
bool Prepare(Script_Module& module, bool in_flight) {
  if (!Load_Script_Module(BENCH_MODULE_FILE, Build_Kind::Request, module)) return false;
  Query_Fields fields;
  fields.key = Query_Key;
  fields.symbol = in_flight ? Wide(Hold_Symbol) : u"B" + Wide(std::to_string(Http_Body_Sizes[0]));
  const std::size_t held = Held_Requests();
  int started = 0;
  if (Submit(module, fields) != 1) return false;
  module.start(&started);
  if (started != 1) return false;
  if (in_flight) return Wait_Until([held] { return Held_Requests() > held; });
  const bool fetched = Wait_Until([&module] { return !Pick_Up_Text(module, Query_Key).empty(); });
  std::this_thread::sleep_for(Settle);
  return fetched;
}

// Loads the module and submits distinct keys until the queue holds its bound
// of pending requests and the results, each a no-data text filed at once,
// theirs.
bool Prepare_Full_Tables(Script_Module& module) {
  if (!Load_Script_Module(BENCH_MODULE_FILE, Build_Kind::Request, module)) return false;
  Query_Fields fields;
  for (std::size_t i = 0; i < Queue_Record_Limit + Result_Record_Limit; ++i) {
    fields.key = Wide(Numbered_Key('F', i));
    if (Submit(module, fields) != 1) return false;
  }
  return true;
}

enum class Unload_Case { Idle, In_Flight, Full_Tables };

void Unload(benchmark::State& state, Unload_Case unload_case) {
  for (auto _ : state) {
    Script_Module module;
    const bool prepared = unload_case == Unload_Case::Full_Tables
                              ? Prepare_Full_Tables(module)
                              : Prepare(module, unload_case == Unload_Case::In_Flight);
    const auto start = Clock::now();
    if (module.handle != nullptr) Unload_Script_Module(module);
    const std::chrono::duration<double> unload = Clock::now() - start;
    if (!prepared) {
      state.SkipWithError("the worker did not get ready");
      return;
    }
    state.SetIterationTime(unload.count());
  }
}

}  // namespace

void Register_Unload_Benchmarks() {
  const struct {
    const char* name;
    Unload_Case unload_case;
    int cycles, repetitions;
  } cases[] = {
      {"unload/idle/ours", Unload_Case::Idle, Cycles, Repetitions},
      {"unload/in_flight/ours", Unload_Case::In_Flight, Cycles, Repetitions},
      {"unload/tables_at_bounds/ours", Unload_Case::Full_Tables, 1, Full_Table_Repetitions},
  };
  for (const auto& c : cases) {
    With_Quartiles(benchmark::RegisterBenchmark(c.name, Unload, c.unload_case))
        ->Iterations(c.cycles)
        ->Repetitions(c.repetitions)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}
