/*
 * Terminal checks for standard output.
 */
#include "platform/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

bool StdoutIsConsole() { return ::isatty(STDOUT_FILENO) == 1; }

int StdoutConsoleColumns() {
  winsize ws{};
  // Gives 0 when stdout is no terminal or the size query fails.
  return StdoutIsConsole() && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

}  // namespace platform
