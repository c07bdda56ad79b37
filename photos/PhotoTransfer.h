// PhotoTransfer: moving every photo of one state into the other, DB2LS
// (database to local storage) and LS2DB (local storage to database), for the
// window and for oxbrin-photos alike.
//
// A run, in order:
// - The host's lines are cleared; a Firebird connection is borrowed from the
//   pool for the whole run and given back when the run ends, also on
//   failure. No connection: the run ends with EPhotoTransfer
//   (kNoDatabaseConnection) and nothing else is touched.
// - While the storage is not ready, its root is read from the global option
//   "StorageRoot" of group "LocalStorage" (empty when missing), the line
//   "LocalStorageRoot: " + root is added and the storage is initialised on
//   it (empty: the folder LocalStorage in the program folder). The storage
//   stays initialised for the rest of the process, so later runs add no such
//   line.
// - total is the source state's count. Then, while the host keeps running,
//   batches of at most 10 source rows in ascending ID, paged by the last ID
//   seen; an empty batch ends the run. After each batch the host is called
//   back (BetweenBatches) and asked whether to go on (KeepRunning).
// - Each row is its own unit of work, one update and one commit:
//   DB2LS stores the bytes in the storage first, then points the row at the
//   file and commits, then adds the row's ID + " OK"; any error ends the run.
//   LS2DB skips a row whose file is missing, without a line; otherwise it
//   loads the file, puts the bytes back into the row, commits, adds the
//   identifier + " OK" and only then deletes the file; an error in a row adds
//   the identifier + " Err" and the run goes on with the next row.
//   Each moved row advances the progress, shown as "done/total".
// - At the end, also when an error ends the run, Ended gets the end caption
//   ("Закончили DB2LS" / "Закончили LS2DB"); an error is then raised again
//   unchanged to the caller.
//
// So a row is always in one of the two states: a file exists before a row
// points at it, and is deleted only after the row holds the bytes again. A
// run cut short can leave a file no row points at (stored before a failed
// commit, or not deleted after a commit); such a file is never read again.
//
// Threads: the run happens on the calling thread, and the host is called on
// it; the storage (process-wide) may be used by other threads meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "photos/PhotoCounts.h"

enum class TTransferDirection { DB2LS, LS2DB };

// The rows of one batch.
inline constexpr int kTransferBatchSize = 10;

// "Закончили DB2LS" / "Закончили LS2DB".
std::string TransferEndCaption(TTransferDirection Direction);
// done + "/" + total in decimal.
std::string TransferProgressText(std::int64_t Done, std::int64_t Total);

class IPhotoTransferHost {
 public:
  virtual ~IPhotoTransferHost() = default;
  virtual void ClearLines() = 0;
  virtual void AddLine(const std::string& Line) = 0;
  // After each moved row; TransferProgressText(Done, Total) is its text.
  virtual void ShowProgress(std::int64_t Done, std::int64_t Total) = 0;
  // The run has ended (also by an error): the host's stop flag is to be
  // cleared and Caption shown.
  virtual void Ended(const std::string& Caption) = 0;
  // Between batches: the place to answer the user.
  virtual void BetweenBatches() = 0;
  // Asked before each batch; false ends the run after the current one.
  virtual bool KeepRunning() = 0;
};

struct TTransferOutcome {
  std::int64_t Total = 0;   // source rows counted at the start
  std::int64_t Done = 0;    // rows moved
  std::int64_t Failed = 0;  // LS2DB rows that got an " Err" line
  bool Stopped = false;     // ended because KeepRunning answered false
};

TTransferOutcome TransferPhotos(TTransferDirection Direction, IPhotoTransferHost& Host);
inline TTransferOutcome TransferDB2LS(IPhotoTransferHost& Host) {
  return TransferPhotos(TTransferDirection::DB2LS, Host);
}
inline TTransferOutcome TransferLS2DB(IPhotoTransferHost& Host) {
  return TransferPhotos(TTransferDirection::LS2DB, Host);
}
