/*
 * Writes report lines to standard error and keeps one elapsed-time line there, redrawn in place by
 * Show_Progress while a command waits. Progress_Shown records whether that line is on the screen,
 * so Report and Clear_Progress erase only what was drawn. Prepare_Console must have set
 * Terminal_Ready before anything live appears.
 */
#include "host/console_lines.h"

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

void Show_Progress(const std::string& what, Host_Clock::time_point start) {
  if (!Live_Display(Console_Stream::Error)) return;
  const auto now = Host_Clock::now();
  // The first draw after a clear is immediate; a later one within 100 ms of the last is dropped.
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
