/*
 * Computes interpolated quartiles for Google Benchmark to report with its own statistics, and
 * formats fixed-width record keys.
 */
#include "bench/bench_common.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The value a share of the way through the sorted values, interpolated.
double Quantile(std::vector<double> values, double share) {
  // With no values, the unsigned size() - 1 below would wrap.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Four values at share 0.25 give position 0.75, three quarters of the way from first to second.
  const double position = share * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(position);
  // A single value has no neighbour above, so it serves as both.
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
  // The remainder keeps seven digits, so 10000000 yields the same key as 0.
  std::snprintf(key, sizeof key, "%c%07zu", letter, number % 10000000);
  return key;
}
