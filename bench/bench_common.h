// What every benchmark file shares: the statistics each registration reports
// and the keys the cases file their records under.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

// Adds the lower and upper quartiles of the repetitions to a benchmark's
// statistics: on a busy machine they say more than the deviation.
benchmark::internal::Benchmark* With_Quartiles(benchmark::internal::Benchmark* registered);

// An eight-character key: a letter and a seven-digit number.
std::string Numbered_Key(char letter, std::size_t number);
