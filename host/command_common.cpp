#include "host/command_common.h"

#include <cstdio>

namespace {

// How often the elapsed time is redrawn, at most.
constexpr auto Progress_Period = std::chrono::milliseconds(100);

bool Terminal_Ready = false;
bool Progress_Shown = false;
Host_Clock::time_point Progress_Drawn;

}  // namespace

void Prepare_Console() {
  Terminal_Ready = Prepare_Terminal();
  Use_Binary_Output();
}

void Report(const std::string& message) {
  Clear_Progress();
  std::fprintf(stderr, "orvanta-host: %s\n", message.c_str());
}

int Load_And_Start(const Host_Options& options, Build_Kind kind, Script_Module& module) {
  // A bare file name means the file here, not one on the system's search path.
  std::string path = options.module;
  if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos) {
    path = "./" + path;
  }
  std::string missing;
  switch (Open_Script_Module(path.c_str(), kind, module, &missing)) {
    case Load_Outcome::Not_Loadable:
      Report("cannot load " + options.module + ": no such file, or not a module for this system");
      return Exit_Not_Loadable;
    case Load_Outcome::Missing_Export:
      Report(options.module + " has no export " + missing + ": is it the " +
             (kind == Build_Kind::Request ? "request" : "streaming") + " build?");
      return Exit_Missing_Export;
    case Load_Outcome::Loaded:
      break;
  }
  int started = 0;
  const int result = module.start(&started);
  // A second start-up call answers 2 and leaves the result untouched.
  if (result != 2 && started != 1) {
    Report(std::string(kind == Build_Kind::Request ? "InitDLL" : "Online_Init") +
           " did not start the background thread");
    Unload_Script_Module(module);
    return Exit_Not_Started;
  }
  return Exit_Done;
}

void Show_Progress(const std::string& what, Host_Clock::time_point start) {
  if (!Live_Display(Console_Stream::Error)) return;
  const auto now = Host_Clock::now();
  if (Progress_Shown && now - Progress_Drawn < Progress_Period) return;
  const double elapsed = std::chrono::duration<double>(now - start).count();
  std::fprintf(stderr, "\r%s: %.1f s ", what.c_str(), elapsed);
  std::fflush(stderr);
  Progress_Shown = true;
  Progress_Drawn = now;
}

void Clear_Progress() {
  if (!Progress_Shown) return;
  std::fprintf(stderr, "\r\x1b[2K");
  std::fflush(stderr);
  Progress_Shown = false;
}

bool Live_Display(Console_Stream stream) { return Terminal_Ready && Is_Terminal(stream); }
