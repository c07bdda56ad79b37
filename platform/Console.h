// Console: whether standard output is a terminal, and how wide it is.
//
// StdoutIsConsole() answers whether standard output writes to a terminal
// (on Windows a console window) rather than to a pipe or a file;
// StdoutConsoleColumns() answers that terminal's columns, or 0 when
// standard output is no terminal or its width is unknown. Any thread.
#pragma once

namespace platform {

bool StdoutIsConsole();
int StdoutConsoleColumns();

}  // namespace platform
