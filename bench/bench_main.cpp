// The suite's entry: starts the loopback server, registers every path and
// runs Google Benchmark; or, started with Peak_Memory_Flag, measures one
// exchange's peak memory in a process of its own.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "bench/bench_server.h"
#include "bench/benchmarks.h"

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
