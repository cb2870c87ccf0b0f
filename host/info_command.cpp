// orvanta-host info: what a module or program file says it is, read from its
// headers and its facts without loading it, so it works for any platform's
// file on any host.
#include <cstdio>

#include "host/command_common.h"
#include "host/commands.h"
#include "host/module_report.h"

int Run_Info(const Host_Options& options) {
  std::vector<unsigned char> bytes;
  std::string error;
  if (!Read_Module_File(options.module, &bytes, &error)) {
    Report("cannot read " + options.module + ": " + error);
    return Exit_Not_Loadable;
  }
  const Module_Facts facts = Read_Module_Facts(bytes.data(), bytes.size());
  if (facts.format == Module_Format::Unknown) {
    Report(options.module + " is not a module or program: neither a Windows (PE) nor an ELF file");
    return Exit_Not_Loadable;
  }
  const std::string report = Module_Report(options.module, facts);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  if (!Has_Build_Facts(facts)) {
    Report(options.module + " carries no build facts: it was built before 1.0.0, or not by " +
           "this project");
    return Exit_No_Facts;
  }
  return Exit_Done;
}
