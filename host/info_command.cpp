// orvanta-host info: what a module or program file says it is, read from its
// headers and its facts without loading it, so it works for any platform's
// file on any host.
#include <cstdio>

#include "host/commands.h"
#include "host/console_lines.h"
#include "host/module_file.h"
#include "host/module_report.h"

int Run_Info(const Host_Options& options) {
  Module_Facts facts;
  const int read = Read_Command_Facts(options.module, &facts);
  if (read != Exit_Done) return read;
  if (facts.format == Module_Format::Unknown) {
    Report(Not_A_Module_Text(options.module, "a module or program"));
    return Exit_Not_Loadable;
  }
  const std::string report = Module_Report(options.module, facts);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  if (!Has_Build_Facts(facts)) {
    Report(No_Build_Facts_Text(options.module, ""));
    return Exit_No_Facts;
  }
  return Exit_Done;
}
