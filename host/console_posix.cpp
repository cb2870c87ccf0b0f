#include <sys/ioctl.h>
#include <unistd.h>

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
