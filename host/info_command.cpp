// orvanta-host info: what a module or program file says it is, read from its
// headers and its facts without loading it, so it works for any platform's
// file on any host.
#include <cstdio>

#include "host/command_common.h"
#include "host/commands.h"
#include "host/module_report.h"

int Run_Info(const Host_Options& options) {
  Module_Facts facts;
  const int read = Read_File_Facts(options.module, &facts);
  if (read != Exit_Done) return read;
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
