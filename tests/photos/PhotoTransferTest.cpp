// Both transfers and the counters against a real database on the private
// server and a real storage folder.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "common/TempDir.h"
#include "db/GlobalOptions.h"
#include "photos/PhotoCounts.h"
#include "photos/PhotoTestSupport.h"
#include "photos/PhotoTransfer.h"
#include "platform/ProgramFolder.h"
#include "storage/StorageTestSupport.h"

namespace {

int DeadPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::vector<std::string> Numbered(int from, int to, const std::string& suffix) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back(std::to_string(i) + suffix);
  return v;
}

std::vector<std::string> Progress(int to, int total) {
  std::vector<std::string> v;
  for (int i = 1; i <= to; ++i) v.push_back(TransferProgressText(i, total));
  return v;
}

class TPhotoTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalStorageTestPeer::Reset();
    platform::SetProgramFolder(dir_.path());
    TConnectionsPool::ReCreateConnectionPool();
    TConnectionsPool::SetConnectionParams(PoolParams(SharedTestServer(), db_.Path()));
    c_ = db_.Connect();
  }
  void TearDown() override {
    c_.reset();
    TConnectionsPool::ReCreateConnectionPool();
    LocalStorageTestPeer::Reset();
    platform::SetProgramFolder("");
  }

  // photos[i] goes to the row with ID i + 1.
  void Seed(const std::vector<std::string>& photos) { SeedDatabasePhotos(*c_, photos); }
  std::vector<std::string> Photos(int count) {
    std::vector<std::string> v;
    for (int i = 1; i <= count; ++i) v.push_back(PhotoBytes(i));
    return v;
  }
  // Statements that change the table's metadata run with no other
  // connection holding prepared statements on it.
  void ChangeMetadata(const std::string& script) {
    c_.reset();
    TConnectionsPool::ReCreateConnectionPool();
    db_.Connect()->ExecuteSQLScript(script + "\ncommit;");
    c_ = db_.Connect();
  }
  // Updates of the row with that ID fail in the database.
  void RefuseUpdatesOf(int id) {
    ChangeMetadata(
        "create exception E_REFUSED 'refused';\nset term ^ ;\n"
        "create trigger PHOTOS_REFUSE for DOC_ORDER_SERV_PHOTOS before update as "
        "begin if (old.ID = " +
        std::to_string(id) + ") then exception E_REFUSED; end^\nset term ; ^");
  }
  std::string StoredFile(const std::string& id) const {
    return dir_ / ("LocalStorage/" + id.substr(0, 2) + "/" + id);
  }
  std::map<std::int64_t, TPhotoRow> Rows() { return ReadPhotoRows(*c_); }

  TTestDatabase db_;
  TempDir dir_;
  std::unique_ptr<TTestConnection> c_;
  TRecordingHost host_;
};

// DB2LS then LS2DB over 25 rows, two of them with the same photo, beside
// rows in neither state: every photo comes back byte for byte, each
// identical photo had its own file, and the rows in no state stay as they
// were.
TEST_F(TPhotoTransferTest, RoundTripKeepsEveryPhotoAndIdenticalPhotosGetTheirOwnFiles) {
  std::vector<std::string> photos = Photos(25);
  photos[16] = photos[2];  // IDs 3 and 17
  Seed(photos);
  c_->ExecuteSQL("insert into DOC_ORDER_SERV_PHOTOS (ID) values (100)", {}, false);
  c_->InsertFromControls("DOC_ORDER_SERV_PHOTOS", {"ID", "NORMAL", "MD5_CHECKSUM"},
                         {101, Variant::FromBytes("both"), "BOTH"});
  c_->Commit();
  EXPECT_EQ(CountPhotos(TPhotoState::Database), 25);
  EXPECT_EQ(CountPhotos(TPhotoState::Storage), 0);

  TTransferOutcome out = TransferDB2LS(host_);
  EXPECT_EQ(out.Total, 25);
  EXPECT_EQ(out.Done, 25);
  EXPECT_FALSE(out.Stopped);
  std::vector<std::string> lines = {"LocalStorageRoot: "};
  for (auto& l : Numbered(1, 25, " OK")) lines.push_back(l);
  EXPECT_EQ(host_.lines, lines);
  EXPECT_EQ(host_.progress, Progress(25, 25));
  EXPECT_EQ(host_.ended, std::vector<std::string>{"Закончили DB2LS"});
  EXPECT_EQ(host_.between, 3);
  EXPECT_EQ(CountPhotos(TPhotoState::Database), 0);
  EXPECT_EQ(CountPhotos(TPhotoState::Storage), 25);

  auto rows = Rows();
  for (int id = 1; id <= 25; ++id) {
    const TPhotoRow& r = rows[id];
    ASSERT_FALSE(r.HasNormal) << id;
    ASSERT_TRUE(r.HasChecksum) << id;
    EXPECT_EQ(r.Checksum, Md5Of(photos[id - 1]) + (id == 17 ? "_2" : "")) << id;
    EXPECT_EQ(ReadFileBytes(StoredFile(r.Checksum)), photos[id - 1]) << id;
  }
  EXPECT_FALSE(rows[100].HasNormal || rows[100].HasChecksum);
  EXPECT_TRUE(rows[101].HasNormal && rows[101].HasChecksum);

  TRecordingHost back;
  out = TransferLS2DB(back);
  EXPECT_EQ(out.Done, 25);
  EXPECT_EQ(out.Failed, 0);
  lines.clear();  // the storage is ready now: no root line
  for (int id = 1; id <= 25; ++id) lines.push_back(rows[id].Checksum + " OK");
  EXPECT_EQ(back.lines, lines);
  EXPECT_EQ(back.progress, Progress(25, 25));
  EXPECT_EQ(back.ended, std::vector<std::string>{"Закончили LS2DB"});

  auto after = Rows();
  for (int id = 1; id <= 25; ++id) {
    EXPECT_TRUE(after[id].HasNormal && !after[id].HasChecksum) << id;
    EXPECT_EQ(after[id].Normal, photos[id - 1]) << id;
    EXPECT_FALSE(std::filesystem::exists(StoredFile(rows[id].Checksum))) << id;
  }
  EXPECT_FALSE(after[100].HasNormal || after[100].HasChecksum);
  EXPECT_EQ(after[101].Normal, "both");
  EXPECT_EQ(after[101].Checksum, "BOTH");
}

// The storage root comes from the global option; "%AgentPath%" is the
// program folder, as an empty or missing option is.
TEST_F(TPhotoTransferTest, StorageRootLineShowsTheOption) {
  WriteGlobalOption("LocalStorage", "StorageRoot", 1, "%AgentPath%", *c_);
  Seed(Photos(1));
  TransferDB2LS(host_);
  EXPECT_EQ(host_.lines, (std::vector<std::string>{"LocalStorageRoot: %AgentPath%", "1 OK"}));
  EXPECT_TRUE(std::filesystem::exists(StoredFile(Rows()[1].Checksum)));
}

// LS2DB: a missing file is skipped without a line and not counted; a row
// the database refuses gets " Err" and keeps its file; the rest moves.
TEST_F(TPhotoTransferTest, LS2DBSkipsMissingFilesAndGoesOnAfterAFailedRow) {
  const std::vector<std::string> photos = Photos(12);
  Seed(photos);
  TransferDB2LS(host_);
  auto stored = Rows();
  std::filesystem::remove(StoredFile(stored[4].Checksum));
  RefuseUpdatesOf(7);

  TRecordingHost back;
  TTransferOutcome out = TransferLS2DB(back);
  EXPECT_EQ(out.Total, 12);
  EXPECT_EQ(out.Done, 10);
  EXPECT_EQ(out.Failed, 1);
  std::vector<std::string> lines;
  for (int id = 1; id <= 12; ++id) {
    if (id != 4) lines.push_back(stored[id].Checksum + (id == 7 ? " Err" : " OK"));
  }
  EXPECT_EQ(back.lines, lines);
  EXPECT_EQ(back.progress, Progress(10, 12));
  EXPECT_EQ(back.ended.back(), "Закончили LS2DB");

  auto rows = Rows();
  for (int id : {4, 7}) {
    EXPECT_FALSE(rows[id].HasNormal) << id;
    EXPECT_EQ(rows[id].Checksum, stored[id].Checksum) << id;
  }
  EXPECT_EQ(ReadFileBytes(StoredFile(stored[7].Checksum)), photos[6]);
  EXPECT_EQ(rows[8].Normal, photos[7]);
  EXPECT_EQ(rows[12].Normal, photos[11]);
}

// DB2LS: a row the database refuses ends the run; the file stored for it
// stays without a row, so the next run stores that photo again under the
// next free identifier.
TEST_F(TPhotoTransferTest, DB2LSEndsAtTheFirstFailedRowAndALaterRunStoresItAgain) {
  const std::vector<std::string> photos = Photos(25);
  Seed(photos);
  RefuseUpdatesOf(13);
  EXPECT_THROW(TransferDB2LS(host_), std::exception);
  EXPECT_EQ(host_.lines.back(), "12 OK");
  EXPECT_EQ(host_.progress, Progress(12, 25));
  EXPECT_EQ(host_.ended, std::vector<std::string>{"Закончили DB2LS"});
  auto rows = Rows();
  EXPECT_TRUE(rows[12].HasChecksum);
  EXPECT_TRUE(rows[13].HasNormal && !rows[13].HasChecksum);
  EXPECT_EQ(ReadFileBytes(StoredFile(Md5Of(photos[12]))), photos[12]);  // no row points at it

  ChangeMetadata("drop trigger PHOTOS_REFUSE;");
  TRecordingHost again;
  TTransferOutcome out = TransferDB2LS(again);
  EXPECT_EQ(out.Total, 13);
  EXPECT_EQ(out.Done, 13);
  EXPECT_EQ(Rows()[13].Checksum, Md5Of(photos[12]) + "_2");
  EXPECT_EQ(CountPhotos(TPhotoState::Storage), 25);
}

// A host that stops after the first batch: that batch is finished, then the
// run ends with its caption.
TEST_F(TPhotoTransferTest, StopEndsTheRunAfterTheCurrentBatch) {
  Seed(Photos(25));
  host_.batches_to_run = 1;
  TTransferOutcome out = TransferDB2LS(host_);
  EXPECT_TRUE(out.Stopped);
  EXPECT_EQ(out.Done, 10);
  EXPECT_EQ(host_.ended, std::vector<std::string>{"Закончили DB2LS"});
  EXPECT_EQ(CountPhotos(TPhotoState::Database), 15);
}

// Failures before the first row end both transfers with their caption, and
// nothing is moved. The cases run in order: a storage root that could not be
// used stays the storage's root, so the second try finds it not ready.
TEST_F(TPhotoTransferTest, FailuresBeforeTheFirstRowEndTheRun) {
  Seed(Photos(3));
  const std::string init_failed = "Не могу инициализировать локальное хранилище на диск Z:";
  const struct {
    TTransferDirection direction;
    bool dead_server;
    const char* root;
    std::string error;
  } cases[] = {
      {TTransferDirection::DB2LS, true, nullptr, kNoDatabaseConnection},
      {TTransferDirection::LS2DB, true, nullptr, kNoDatabaseConnection},
      {TTransferDirection::DB2LS, false, "Z:\\Photos", init_failed},
      {TTransferDirection::LS2DB, false, "Z:\\Photos", "Storage not ready"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.error + " in " + TransferEndCaption(k.direction));
    if (k.root) WriteGlobalOption("LocalStorage", "StorageRoot", 1, k.root, *c_);
    if (k.dead_server)
      TConnectionsPool::SetConnectionParams(PoolParams(SharedTestServer(), db_.Path(), DeadPort()));
    TRecordingHost host;
    try {
      TransferPhotos(k.direction, host);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), k.error);
    }
    EXPECT_EQ(host.clears, 1);
    EXPECT_EQ(host.ended, std::vector<std::string>{TransferEndCaption(k.direction)});
    EXPECT_TRUE(host.progress.empty());
    if (k.dead_server) {
      EXPECT_TRUE(host.lines.empty());
      EXPECT_THROW(CountPhotos(TPhotoState::Database), EPhotoTransfer);
    } else {
      EXPECT_EQ(host.lines, std::vector<std::string>{"LocalStorageRoot: Z:\\Photos"});
    }
    EXPECT_FALSE(TLocalStorage::CheckReady(true));
    TConnectionsPool::SetConnectionParams(PoolParams(SharedTestServer(), db_.Path()));
  }
  EXPECT_EQ(CountPhotos(TPhotoState::Database), 3);
}

}  // namespace
