/*
 * Opens the module, then calls its start export, and turns each way this can fail into one
 * reported line and an exit code. On Exit_Done the module stays loaded, and the caller unloads it.
 */
#include "host/module_start.h"

#include <string>

#include "common/build_settings.h"
#include "host/console_lines.h"
#include "host/exit_status.h"
#include "host/module_file.h"
#include "host/module_report.h"

int Load_And_Start(const Host_Options& options, Build_Kind kind, Script_Module& module) {
  // A bare file name means the file here, not one on the system's search path.
  std::string path = options.module;
  // So "feed.dll" becomes "./feed.dll", while a path with either slash is kept as given.
  if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos) {
    path = "./" + path;
  }
  std::string missing;
  switch (Open_Script_Module(path.c_str(), kind, module, &missing)) {
    case Load_Outcome::Not_Loadable: {
      // The file is read again as plain bytes, since its headers may show that it is for another
      // platform; otherwise the general message is used.
      Module_Facts facts;
      std::string ignored;
      const std::string other = Read_File_Facts(path, &facts, &ignored)
                                    ? Other_Platform_Message(options.module, facts, Build_Platform)
                                    : "";
      Report(other.empty() ? "cannot load " + options.module +
                                 ": no such file, or not a module for this system"
                           : other);
      return Exit_Not_Loadable;
    }
    case Load_Outcome::Missing_Export:
      Report(options.module + " has no export " + missing + ": is it the " +
             (kind == Build_Kind::Request ? "request" : "streaming") + " build?");
      return Exit_Missing_Export;
    case Load_Outcome::Loaded:
      break;
  }
  int started = 0;
  // Result 0 with started 0 is a failure, but result 2 with started 0 passes, as the thread was
  // started before.
  const int result = module.start(&started);
  // A second start-up call answers 2 and leaves the result untouched.
  if (result != 2 && started != 1) {
    Report(std::string(kind == Build_Kind::Request ? "InitDLL" : "Online_Init") +
           " did not start the background thread");
    // Callers such as Run_Query return at once on a failure code, so the module is unloaded here.
    Unload_Script_Module(module);
    return Exit_Not_Started;
  }
  return Exit_Done;
}
