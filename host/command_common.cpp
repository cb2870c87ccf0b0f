/*
 * Gives the host's commands their standard error messages and elapsed-time line, their reading of
 * module files, and the loading and starting of a module. Prepare_Console has to run first: until
 * it sets Terminal_Ready, Live_Display answers false and no progress is drawn. Show_Progress and
 * Clear_Progress share Progress_Shown, and Report clears the line through it before writing.
 * Read_Module_File supplies the bytes to the facts readers and to the fuller message
 * Load_And_Start gives for a module of another platform.
 */
#include "host/command_common.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/build_settings.h"
#include "host/module_report.h"

namespace {

// How often the elapsed time is redrawn, at most.
constexpr auto Progress_Period = std::chrono::milliseconds(100);

bool Terminal_Ready = false;
bool Progress_Shown = false;
Host_Clock::time_point Progress_Drawn;
// The handler only sets this flag, since little else is allowed inside a signal handler; volatile
// makes a polling loop read it afresh. Nothing here sets it back to 0.
volatile std::sig_atomic_t Interrupt_Seen = 0;

extern "C" void On_Interrupt(int /*signal*/) { Interrupt_Seen = 1; }

}  // namespace

void Prepare_Console() {
  Terminal_Ready = Prepare_Terminal();
  Use_Binary_Output();
}

void Catch_Interrupt() { std::signal(SIGINT, On_Interrupt); }

bool Interrupted() { return Interrupt_Seen != 0; }

void Report(const std::string& message) {
  // Without this the message would continue on the drawn progress line, which has no line feed at
  // its end.
  Clear_Progress();
  std::fprintf(stderr, "orvanta-host: %s\n", message.c_str());
}

bool Read_Module_File(const std::string& path, std::vector<unsigned char>* bytes,
                      std::string* error) {
  std::error_code code;
  const std::filesystem::path file(path);
  if (!std::filesystem::is_regular_file(file, code)) {
    *error = std::filesystem::exists(file, code) ? "not a file" : "no such file";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(file, code);
  if (code) {
    *error = "cannot read it";
    return false;
  }
  // The size is tested before the buffer is allocated, so an oversized file costs no memory.
  if (size > Module_File_Limit) {
    *error = "it is larger than " + std::to_string(Module_File_Limit >> 20) +
             " MiB, more than any module";
    return false;
  }
  bytes->assign(static_cast<std::size_t>(size), 0);
  std::ifstream input(file, std::ios::binary);
  input.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // A file that shrank after file_size gives fewer bytes than asked for and fails here; an empty
  // file passes and leaves bytes empty.
  if (!input || input.gcount() != static_cast<std::streamsize>(bytes->size())) {
    *error = "cannot read it";
    return false;
  }
  return true;
}

int Read_File_Facts(const std::string& path, Module_Facts* facts) {
  std::vector<unsigned char> bytes;
  std::string error;
  if (!Read_Module_File(path, &bytes, &error)) {
    Report("cannot read " + path + ": " + error);
    return Exit_Not_Loadable;
  }
  *facts = Read_Module_Facts(bytes.data(), bytes.size());
  return Exit_Done;
}

std::string Module_Server(const std::string& path, Build_Kind kind) {
  std::vector<unsigned char> bytes;
  std::string ignored;
  if (!Read_Module_File(path, &bytes, &ignored)) return "";
  const Module_Facts facts = Read_Module_Facts(bytes.data(), bytes.size());
  return kind == Build_Kind::Request ? facts.http : facts.stream;
}

int Load_And_Start(const Host_Options& options, Build_Kind kind, Script_Module& module) {
  // A bare file name means the file here, not one on the system's search path.
  std::string path = options.module;
  // With no slash of either kind, "mod.so" becomes "./mod.so"; a path such as "lib/mod.so" is
  // passed on as typed.
  if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos) {
    path = "./" + path;
  }
  std::string missing;
  switch (Open_Script_Module(path.c_str(), kind, module, &missing)) {
    case Load_Outcome::Not_Loadable: {
      // The file is read again as plain bytes to learn whether it belongs to another platform.
      // When it cannot be read, or that gives no message, the general one is reported.
      std::vector<unsigned char> bytes;
      std::string ignored;
      const std::string other =
          Read_Module_File(path, &bytes, &ignored)
              ? Other_Platform_Message(
                    options.module, Read_Module_Facts(bytes.data(), bytes.size()), Build_Platform)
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
  const int result = module.start(&started);
  // A second start-up call answers 2 and leaves the result untouched.
  if (result != 2 && started != 1) {
    Report(std::string(kind == Build_Kind::Request ? "InitDLL" : "Online_Init") +
           " did not start the background thread");
    // The module did load, so it is unloaded before the failure is returned.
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
