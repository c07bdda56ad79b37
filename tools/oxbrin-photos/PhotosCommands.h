// The commands of oxbrin-photos, over the database named in Oxbrin.ini (in
// the program folder) and the local storage:
//   count  the photos in the database and in the storage, one line each
//   db2ls  every photo from the database into the storage
//   ls2db  every photo from the storage back into the database
// A transfer writes the lines the window's list shows and, last, the end
// caption to out. While it runs, a terminal gets a progress bar (done,
// total, rate, time left) redrawn in place; other output gets one plain
// progress line per batch. Stop (polled between batches) ends a transfer
// after its current batch.
//
// Exit codes: 0 the command ended without an error; 1 an error (its text on
// err), also a transfer in which some rows failed; 2 a command line it does
// not understand; 130 a transfer stopped before its end.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

struct TPhotosConsole {
  bool Terminal = false;  // out is a terminal
  int Width = 80;         // its columns
  // Seconds since an arbitrary start; the rate and the time left.
  std::function<double()> Now;
  std::function<bool()> StopRequested;
};

int RunPhotosCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const TPhotosConsole& console);
