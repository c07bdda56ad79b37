#include "platform/Console.h"

#include <windows.h>

namespace platform {
namespace {

// Fails for anything but a console (a pipe, a file).
bool StdoutConsoleInfo(CONSOLE_SCREEN_BUFFER_INFO& info) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  return out != INVALID_HANDLE_VALUE && out != nullptr && ::GetConsoleScreenBufferInfo(out, &info);
}

}  // namespace

bool StdoutIsConsole() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return StdoutConsoleInfo(info);
}

int StdoutConsoleColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return StdoutConsoleInfo(info) ? info.srWindow.Right - info.srWindow.Left + 1 : 0;
}

}  // namespace platform
