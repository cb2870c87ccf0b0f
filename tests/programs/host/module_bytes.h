// A module file's bytes read for their facts, and the facts text the module
// files of these tests carry: the tests of the facts reader and of the host's
// report on a module share them.
#pragma once

#include <vector>

#include "host/module_facts.h"

inline constexpr const char* Facts = "build=request;version=1.0.0;http=localhost:80";

inline Module_Facts Read(const std::vector<unsigned char>& bytes) {
  return Read_Module_Facts(bytes.data(), bytes.size());
}
