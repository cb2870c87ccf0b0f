// The one way a fuzz target reports a broken property: it names the property
// and aborts, and libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(property) Fuzz_Require((property), #property, __FILE__, __LINE__)

inline void Fuzz_Require(bool holds, const char* property, const char* file, int line) {
  if (holds) return;
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
  std::abort();
}
