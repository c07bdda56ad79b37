/*
 * Runs one oxbrin-photos command: it checks the single argument, points the connection pool at the
 * DBConnection settings, then either reads both photo counts or hands a TConsoleHost to
 * TransferPhotos. TransferPhotos reports back through the host's callbacks (list lines, progress,
 * batch ends, end caption) and asks it whether to keep running. On a terminal the host keeps the
 * progress bar as the last line, erasing it before each list line and redrawing it after;
 * elsewhere it prints one plain figures line per batch. The transfer's outcome becomes the exit
 * code.
 */
#include "tools/oxbrin-photos/PhotosCommands.h"

#include <exception>
#include <ostream>

#include "db/ConnectionsPoolUnit.h"
#include "photos/PhotoCounts.h"
#include "photos/PhotoTransfer.h"
#include "settings/OxbrinSettings.h"
#include "tools/oxbrin-photos/ProgressBar.h"

namespace {

const char kUsage[] =
    "usage: oxbrin-photos count | db2ls | ls2db\n"
    "  count  photos in the database and in the local storage\n"
    "  db2ls  move every photo from the database into the local storage\n"
    "  ls2db  move every photo from the local storage into the database\n";

// The window's way to the database: the DBConnection section of Oxbrin.ini.
void SetupPool() {
  const TDBConnectionSettings c = LoadPoolConnection(SettingsFilePath());
  TConnectionsPool::SetConnectionParams(TMyConnectionParams{c.Database, c.Protocol, c.Server,
                                                            c.Port, c.CharacterSet, c.PageSize,
                                                            c.UserName, c.Password, c.VendorLib32});
}

class TConsoleHost : public IPhotoTransferHost {
 public:
  TConsoleHost(std::ostream& Out, const TPhotosConsole& Console) : FOut(Out), FConsole(Console) {}

  // The transfer's start resets the clock that rate and time left are measured from.
  void ClearLines() override { FStart = FConsole.Now(); }
  void AddLine(const std::string& Line) override {
    Erase();
    FOut << Line << '\n';
    Draw();
  }
  void ShowProgress(std::int64_t Done, std::int64_t Total) override {
    FDone = Done;
    FTotal = Total;
    Draw();
  }
  void Ended(const std::string& Caption) override {
    Erase();
    FOut << Caption << '\n';
    FOut.flush();
  }
  // Off a terminal this is the only progress output, one line per batch.
  void BetweenBatches() override {
    if (!FConsole.Terminal)
      FOut << ProgressLineText(FDone, FTotal, FConsole.Now() - FStart) << '\n';
    FOut.flush();
  }
  bool KeepRunning() override { return !FConsole.StopRequested(); }

 private:
  void Draw() {
    // Nothing is drawn before a total is known; one column at the line's end is left spare.
    if (!FConsole.Terminal || FTotal == 0) return;
    FOut << '\r' << ProgressBarText(FDone, FTotal, FConsole.Now() - FStart, FConsole.Width - 1)
         << "\x1b[K";
    FOut.flush();
    FDrawn = true;
  }
  void Erase() {
    // Back to the line start and clear to its end, removing the bar.
    if (FDrawn) FOut << "\r\x1b[K";
    FDrawn = false;
  }

  std::ostream& FOut;
  const TPhotosConsole& FConsole;
  double FStart = 0;
  std::int64_t FDone = 0;
  std::int64_t FTotal = 0;
  bool FDrawn = false;
};

}  // namespace

int RunPhotosCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const TPhotosConsole& console) {
  if (args.size() != 1 || (args[0] != "count" && args[0] != "db2ls" && args[0] != "ls2db")) {
    err << kUsage;
    return 2;
  }
  try {
    SetupPool();
    if (args[0] == "count") {
      // Both counted before anything is written: no half answer on an error.
      const std::int64_t inDatabase = CountPhotos(TPhotoState::Database);
      const std::int64_t inStorage = CountPhotos(TPhotoState::Storage);
      out << "Фотографий в базе: " << inDatabase << '\n'
          << "Фотографий в хранилище: " << inStorage << '\n';
      return 0;
    }
    TConsoleHost host(out, console);
    const TTransferOutcome outcome = TransferPhotos(
        args[0] == "db2ls" ? TTransferDirection::DB2LS : TTransferDirection::LS2DB, host);
    // Failed rows give 1 even when the transfer was also stopped.
    if (outcome.Failed > 0) {
      err << "oxbrin-photos: " << outcome.Failed << " photo(s) could not be moved\n";
      return 1;
    }
    return outcome.Stopped ? 130 : 0;
  } catch (const std::exception& e) {
    // out is flushed first so what it already holds, such as the end caption, is written before
    // the error line.
    out.flush();
    err << "oxbrin-photos: " << e.what() << '\n';
    return 1;
  }
}
