// Runs a program the way a user does and keeps what it printed, for the
// end-to-end tests of the programs around the library.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process.h"

struct Program_Run {
  int status;
  std::string output;
};

// Run_Program with the program's standard output written to output_file and
// read back whole.
inline Program_Run Run_And_Read(const char* program, const std::vector<std::string>& arguments,
                                const char* output_file) {
  Program_Run run{Run_Program(program, arguments, output_file), ""};
  std::ifstream output(output_file, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>());
  return run;
}
