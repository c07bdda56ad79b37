// oxbrin-photos: the photo counters and transfers of the window's page 3
// from the command line (see PhotosCommands.h).
#include <chrono>
#include <iostream>

#include "db/ConnectionsPoolUnit.h"
#include "platform/Console.h"
#include "platform/ProgramFolder.h"
#include "platform/TerminationSignals.h"
#include "tools/oxbrin-photos/PhotosCommands.h"

int main(int argc, char** argv) {
  // Before the client library is loaded: it installs handlers of its own.
  platform::CatchTerminationSignals();

  TPhotosConsole console;
  console.Terminal = platform::StdoutIsTerminal();
  if (const int columns = platform::StdoutColumns(); columns > 0) console.Width = columns;
  console.Now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  console.StopRequested = [] { return platform::TerminationRequested(); };

  TConnectionsPool::StartConnectionsPool();
  const int rc =
      RunPhotosCommand(platform::CommandLineArguments(argc, argv), std::cout, std::cerr, console);
  TConnectionsPool::ShutdownConnectionsPool();
  return rc;
}
