#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "host/console.h"

bool Is_Terminal(Console_Stream stream) {
  return isatty(stream == Console_Stream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

// Terminals here obey the sequences as they are.
bool Prepare_Terminal() { return true; }

int Console_Width() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Output here is bytes already.
void Use_Binary_Output() {}

// A write to a closed pipe raises SIGPIPE, whose default action ends the
// program; ignored, the write fails with EPIPE.
void Ignore_Closed_Output() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> Program_Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}
