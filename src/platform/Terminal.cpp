/*
 * Thin wrappers over isatty and the TIOCGWINSZ ioctl; a width of zero or a failed ioctl falls back
 * to 80 columns.
 */
#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace pictorix {

bool IsInteractiveInput() { return ::isatty(STDIN_FILENO) != 0; }

bool IsTerminalError() { return ::isatty(STDERR_FILENO) != 0; }

int TerminalErrorColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace pictorix
