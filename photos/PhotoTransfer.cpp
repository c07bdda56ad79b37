/*
 * Moves photos of DOC_ORDER_SERV_PHOTOS between the NORMAL blob column and the local file storage,
 * in either direction. TransferPhotos borrows a Firebird connection, prepares the storage and
 * hands the connection to a TTransferRun. The run counts the rows to move, then pages through them
 * ten at a time by ascending ID, moving each row and reporting to the host. Before each batch the
 * host is asked whether to go on; it is told each row's result and the progress. Ended reaches the
 * host once, whether the run returns or raises.
 */
#include "photos/PhotoTransfer.h"

#include <exception>
#include <memory>

#include "db/ConnectionsPoolUnit.h"
#include "db/GlobalOptions.h"
#include "photos/StorageStart.h"
#include "storage/LocalStorage.h"

namespace {

const char kTable[] = "DOC_ORDER_SERV_PHOTOS";

const std::string& BatchSQL(TTransferDirection Direction) {
  static const std::string kFromDatabase =
      "SELECT FIRST 10 * FROM DOC_ORDER_SERV_PHOTOS where ID>:p1 and NORMAL IS NOT NULL and "
      "MD5_CHECKSUM IS NULL ORDER BY ID";
  static const std::string kFromStorage =
      "SELECT FIRST 10 * FROM DOC_ORDER_SERV_PHOTOS where ID>:p1 and NORMAL IS NULL and "
      "MD5_CHECKSUM IS NOT NULL ORDER BY ID";
  // Both statements page by ID: the caller passes the last ID it handled, so no row is offered
  // twice, not even one that was skipped or failed and so stays in its state.
  return Direction == TTransferDirection::DB2LS ? kFromDatabase : kFromStorage;
}

// The whole content of a stored file as the bytes a blob takes.
std::string LoadBytes(const std::string& FileID) {
  std::unique_ptr<storage::TStream> file = TLocalStorage::Load(FileID);
  std::string bytes(static_cast<std::size_t>(file->Size()), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n = file->Read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  // If the stream yields fewer bytes than Size reported, say 600 of 1000 before a zero-length
  // read, the result is 600 bytes long.
  bytes.resize(got);
  return bytes;
}

class TTransferRun {
 public:
  TTransferRun(TTransferDirection Direction, IPhotoTransferHost& Host, TDBConnection& Conn)
      : FDirection(Direction), FHost(Host), FConn(Conn) {}

  TTransferOutcome Run() {
    // Total is fixed here at the start; skipped and failed rows mean Done can end below it.
    FOut.Total = CountPhotos(FConn, FDirection == TTransferDirection::DB2LS ? TPhotoState::Database
                                                                            : TPhotoState::Storage);
    std::int64_t lastID = 0;
    for (;;) {
      if (!FHost.KeepRunning()) {
        FOut.Stopped = true;
        break;
      }
      {
        std::unique_ptr<TDataSet> batch =
            FConn.GiveMeResultSet(BatchSQL(FDirection), {Variant::FromInt64(lastID)});
        // An empty page means every row with an ID above lastID has been handled: after IDs 3, 7
        // and 12 the next page asks for ID>12.
        if (batch->IsEmpty()) break;
        for (batch->First(); !batch->Eof(); batch->Next()) {
          const std::int64_t id = batch->FieldByName("ID").AsLargeInt();
          if (FDirection == TTransferDirection::DB2LS)
            MoveToStorage(*batch, id);
          else
            MoveToDatabase(*batch, id);
          lastID = id;
        }
      }
      FHost.BetweenBatches();
    }
    return FOut;
  }

 private:
  // The file first, then the row pointing at it; any error ends the run.
  void MoveToStorage(const TDataSet& Row, std::int64_t ID) {
    const std::string content = Row.FieldByName("NORMAL").AsBytes();
    storage::TMemoryViewStream stream(content.data(), content.size());
    const std::string name = TLocalStorage::Save(stream);
    FConn.UpdateFromControls(kTable, "ID", Variant::FromInt64(ID), {"MD5_CHECKSUM", "NORMAL"},
                             {Variant(name), Variant::Null()});
    FConn.Commit();
    FHost.AddLine(std::to_string(ID) + " OK");
    Advance();
  }

  // The row holds the bytes (committed) before the file goes; an error only
  // costs this row.
  void MoveToDatabase(const TDataSet& Row, std::int64_t ID) {
    const std::string fileID = Row.FieldByName("MD5_CHECKSUM").AsString();
    // A row whose file is gone is skipped and counted neither as done nor as failed.
    if (!TLocalStorage::Exists(fileID)) return;
    try {
      FConn.UpdateFromControls(kTable, "ID", Variant::FromInt64(ID), {"MD5_CHECKSUM", "NORMAL"},
                               {Variant::Null(), Variant::FromBytes(LoadBytes(fileID))});
      FConn.Commit();
      FHost.AddLine(fileID + " OK");
      // The file is deleted only after the commit, so at every step the photo exists either in the
      // row or in the storage.
      TLocalStorage::Delete(fileID);
      Advance();
    } catch (const std::exception&) {
      // An update left pending by a failed commit must not ride along with
      // the next row's commit.
      try {
        FConn.Rollback();
      } catch (const std::exception&) {
      }
      ++FOut.Failed;
      FHost.AddLine(fileID + " Err");
    }
  }

  void Advance() {
    ++FOut.Done;
    FHost.ShowProgress(FOut.Done, FOut.Total);
  }

  TTransferDirection FDirection;
  IPhotoTransferHost& FHost;
  TDBConnection& FConn;
  TTransferOutcome FOut;
};

}  // namespace

std::string TransferEndCaption(TTransferDirection Direction) {
  return Direction == TTransferDirection::DB2LS ? "Закончили DB2LS" : "Закончили LS2DB";
}

std::string TransferProgressText(std::int64_t Done, std::int64_t Total) {
  return std::to_string(Done) + "/" + std::to_string(Total);
}

TTransferOutcome TransferPhotos(TTransferDirection Direction, IPhotoTransferHost& Host) {
  TTransferOutcome outcome;
  try {
    Host.ClearLines();
    TBorrowedConnection con(ctFB, false, "");
    if (!con) throw EPhotoTransfer(kNoDatabaseConnection);
    PrepareStorage(*con, [&Host](const std::string& Line) { Host.AddLine(Line); });
    outcome = TTransferRun(Direction, Host, *con).Run();
  } catch (...) {
    Host.Ended(TransferEndCaption(Direction));
    // Ended runs before the rethrow, so the host hears of the end on both paths.
    throw;
  }
  Host.Ended(TransferEndCaption(Direction));
  return outcome;
}
