// The suite's entry: starts the loopback server, registers every path and
// runs Google Benchmark; or, started with Peak_Memory_Flag, measures one
// exchange's peak memory in a process of its own.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "bench/bench_server.h"
#include "bench/benchmarks.h"

namespace {

// The value a share of the way through the sorted values, interpolated.
double Quantile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double position = share * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(position);
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

constexpr double Lower_Share = 0.25;
constexpr double Upper_Share = 0.75;

double Lower_Quartile(const std::vector<double>& values) { return Quantile(values, Lower_Share); }
double Upper_Quartile(const std::vector<double>& values) { return Quantile(values, Upper_Share); }

}  // namespace

benchmark::internal::Benchmark* With_Quartiles(benchmark::internal::Benchmark* registered) {
  return registered->ComputeStatistics("q1", Lower_Quartile)
      ->ComputeStatistics("q3", Upper_Quartile);
}

std::string Numbered_Key(char letter, std::size_t number) {
  char key[16];
  std::snprintf(key, sizeof key, "%c%07zu", letter, number % 10000000);
  return key;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], Peak_Memory_Flag) == 0) {
    return Peak_Memory_Main(argv[2], argv[3]);
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  if (!Start_Bench_Server(BENCH_HTTP_PORT, Http_Body_Sizes, std::size(Http_Body_Sizes))) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", BENCH_HTTP_PORT);
    return 1;
  }
  Register_Pickup_Benchmarks();
  Register_Purge_Benchmarks();
  Register_Query_Benchmarks();
  Register_Filing_Benchmarks();
  Register_Http_Benchmarks();
  Register_Unload_Benchmarks();
  Register_Record_Memory_Benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Stop_Bench_Server();
  curl_global_cleanup();
  return 0;
}
