// Console: what a command-line program learns about its standard output.
//
// - StdoutIsTerminal: true when the standard output is a terminal (a
//   console window on Windows), false for a file or a pipe.
// - StdoutColumns: the terminal's width in columns; 0 when the output is no
//   terminal or the system does not tell.
//
// Pure queries, any thread.
#pragma once

namespace platform {

bool StdoutIsTerminal();
int StdoutColumns();

}  // namespace platform
