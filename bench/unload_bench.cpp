// Unload of the request module, loaded by file name as the terminal loads it:
// with the worker idle in its pause after fetching a result, and with an
// exchange in flight (the server holds the request unanswered). Only the
// unload is timed; the load, the start and the query that brings the worker
// where it should be are not.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/bench_common.h"
#include "bench/bench_server.h"
#include "bench/benchmarks.h"
#include "host/script_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// Load and unload cycles per repetition, and repetitions: fixed, since each
// cycle takes milliseconds of loading and fetching that are not timed.
constexpr int Cycles = 10;
constexpr int Repetitions = 25;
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

void Unload(benchmark::State& state, bool in_flight) {
  for (auto _ : state) {
    Script_Module module;
    const bool prepared = Prepare(module, in_flight);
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
  for (bool in_flight : {false, true}) {
    const std::string name = in_flight ? "unload/in_flight/ours" : "unload/idle/ours";
    With_Quartiles(benchmark::RegisterBenchmark(name.c_str(), Unload, in_flight))
        ->Iterations(Cycles)
        ->Repetitions(Repetitions)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}
