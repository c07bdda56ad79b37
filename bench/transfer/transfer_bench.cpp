// transfer_bench: what the photo transfer costs over a bare program of our
// own doing the same work, in one run against one private server.
//
// 1,000 photos of 100 KiB (all different) start in the database. Each round
// moves them DB2LS and back LS2DB twice: once through photos/ (the pool,
// TDBConnection and TLocalStorage, as the window and oxbrin-photos do), once
// through the bare Firebird OO API with plain file writes. The bare side
// does the same work: batches of 10 by key with the same statement, the
// blobs read whole, the MD5 of each photo, the file written under a
// temporary name, put on the disk, linked to its digest name (never
// replacing) and the folder put on the disk, as the storage does by
// default; one update and one commit per row; LS2DB reads the file, writes
// the blob, commits, then deletes the file.
//
// Each figure is the median over rounds that alternate the two sides.
// Last line: "transfer_bench: db2ls_ratio=X ls2db_ratio=Y".
#include <fcntl.h>
#include <firebird/Interface.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/BenchServer.h"
#include "db/ConnectionsPoolUnit.h"
#include "db/firebird/FbClientLibrary.h"
#include "photos/PhotoTransfer.h"
#include "platform/ProgramFolder.h"
#include "storage/LocalStorage.h"
#include "storage/Md5.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using namespace Firebird;

namespace {

// Three rounds, so the median taken below is the middle of three sorted times, index 1.
constexpr int kRounds = 3;
constexpr int kPhotos = 1000;
// 100 KiB is 102,400 bytes per photo, written whole into each blob and each file.
constexpr std::size_t kPhotoSize = 100 * 1024;

// Each seed gives its own starting state, and each byte is the top eight bits of the generator
// state after one step, so a photo is fixed by its seed and repeats from run to run.
std::string Photo(int seed) {
  std::string b(kPhotoSize, '\0');
  std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(seed + 1);
  for (char& c : b) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return b;
}

// Reads errno, so it must be called straight after the system call it checks; on failure it throws
// std::runtime_error with the call's name and the system message.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// ---- the bare program ----

class TBare {
 public:
  TBare(const TBenchServer& s, std::string folder)
      : folder_(std::move(folder)),
        master_(db::firebird::LoadFbClient("")),
        util_(master_->getUtilInterface()),
        status_(master_->getStatus()) {
    prov_ = master_->getDispatcher();
    IXpbBuilder* dpb = util_->getXpbBuilder(&status_, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status_, isc_dpb_user_name, s.user.c_str());
    dpb->insertString(&status_, isc_dpb_password, s.password.c_str());
    dpb->insertString(&status_, isc_dpb_lc_ctype, "UTF8");
    const std::string cs = "inet://127.0.0.1:" + std::to_string(s.port) + "/" + s.database;
    att_ = prov_->attachDatabase(&status_, cs.c_str(), dpb->getBufferLength(&status_),
                                 dpb->getBuffer(&status_));
    dpb->dispose();
    fs::create_directories(folder_ + "/Temp");
  }
  // Detaches before the provider and the status are released, the reverse of the order the
  // constructor got them.
  ~TBare() {
    att_->detach(&status_);
    prov_->release();
    status_.dispose();
  }

  // Pages through the photos still in the database by key: each cursor takes the next 10 rows with
  // ID above the last one handled. The read transaction is read committed with record versions, so
  // it sees each row's own committed update, and the updated rows drop out of the filter.
  void DB2LS() {
    ITransaction* rd = StartRead();
    ITransaction* wr0 = StartWrite();
    IStatement* sel = att_->prepare(&status_, rd, 0,
                                    "SELECT FIRST 10 * FROM DOC_ORDER_SERV_PHOTOS where ID>? and "
                                    "NORMAL IS NOT NULL and MD5_CHECKSUM IS NULL ORDER BY ID",
                                    3, IStatement::PREPARE_PREFETCH_METADATA);
    // wr0 is only there to prepare the update and is committed at once; the prepared statement is
    // then run in a new write transaction per row.
    IStatement* upd = att_->prepare(
        &status_, wr0, 0, "update DOC_ORDER_SERV_PHOTOS set MD5_CHECKSUM=?,NORMAL=? where ID=?", 3,
        IStatement::PREPARE_PREFETCH_METADATA);
    wr0->commit(&status_);
    TMessage in(&status_, sel->getInputMetadata(&status_));
    TMessage out(&status_, sel->getOutputMetadata(&status_));
    TMessage uin(&status_, upd->getInputMetadata(&status_));
    // SELECT * is used, so the two columns are found by name in the output metadata, not by
    // position.
    const int idCol = out.Index("ID"), normalCol = out.Index("NORMAL");

    std::int64_t lastID = 0;
    std::vector<std::pair<std::int64_t, std::string>> batch;
    for (;;) {
      in.SetInt(0, lastID);
      batch.clear();
      // The cursor is reopened for every batch with the new lastID as its only parameter; dialect
      // 3 was given at prepare.
      IResultSet* rs = sel->openCursor(&status_, rd, in.meta, in.buf.data(), out.meta, 0);
      while (rs->fetchNext(&status_, out.buf.data()) == IStatus::RESULT_OK)
        batch.emplace_back(out.GetInt(idCol), ReadBlob(rd, out.Quad(normalCol)));
      rs->close(&status_);
      // An empty batch means no row above lastID still matches the filter, which ends the pass.
      if (batch.empty()) break;
      // The file is stored before the row changes, so if Store throws, the row still holds its
      // blob.
      for (auto& [id, content] : batch) {
        const std::string name = Store(content);
        ITransaction* wr = StartWrite();
        uin.SetText(0, name);
        // Setting NORMAL to null drops the blob from the row; MD5_CHECKSUM now holds the stored
        // file's name.
        uin.SetNull(1);
        uin.SetInt(2, id);
        upd->execute(&status_, wr, uin.meta, uin.buf.data(), nullptr, nullptr);
        wr->commit(&status_);
        lastID = id;
      }
    }
    sel->free(&status_);
    upd->free(&status_);
    rd->commit(&status_);
  }

  // The way back: rows whose blob is null and whose checksum holds a file name, 10 at a time by
  // key, the file read into one reused string.
  void LS2DB() {
    ITransaction* rd = StartRead();
    ITransaction* wr0 = StartWrite();
    IStatement* sel = att_->prepare(&status_, rd, 0,
                                    "SELECT FIRST 10 * FROM DOC_ORDER_SERV_PHOTOS where ID>? and "
                                    "NORMAL IS NULL and MD5_CHECKSUM IS NOT NULL ORDER BY ID",
                                    3, IStatement::PREPARE_PREFETCH_METADATA);
    IStatement* upd = att_->prepare(
        &status_, wr0, 0, "update DOC_ORDER_SERV_PHOTOS set MD5_CHECKSUM=?,NORMAL=? where ID=?", 3,
        IStatement::PREPARE_PREFETCH_METADATA);
    wr0->commit(&status_);
    TMessage in(&status_, sel->getInputMetadata(&status_));
    TMessage out(&status_, sel->getOutputMetadata(&status_));
    TMessage uin(&status_, upd->getInputMetadata(&status_));
    const int idCol = out.Index("ID"), sumCol = out.Index("MD5_CHECKSUM");

    std::int64_t lastID = 0;
    std::vector<std::pair<std::int64_t, std::string>> batch;
    std::string content;
    for (;;) {
      in.SetInt(0, lastID);
      batch.clear();
      IResultSet* rs = sel->openCursor(&status_, rd, in.meta, in.buf.data(), out.meta, 0);
      while (rs->fetchNext(&status_, out.buf.data()) == IStatus::RESULT_OK)
        batch.emplace_back(out.GetInt(idCol), out.GetText(sumCol));
      rs->close(&status_);
      if (batch.empty()) break;
      for (auto& [id, name] : batch) {
        // lastID moves before the file is checked, so a row whose file is missing is skipped once
        // and not fetched again in this pass; that row stays as it was.
        lastID = id;
        // The file sits in the folder named by the first two characters of its name, as Store lays
        // it out.
        const std::string path = folder_ + "/" + name.substr(0, 2) + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        ReadFile(path, content);
        ITransaction* wr = StartWrite();
        uin.SetNull(0);
        // The blob is created in the same write transaction as the update that points the row at
        // it.
        uin.SetQuad(1, WriteBlob(wr, content));
        uin.SetInt(2, id);
        upd->execute(&status_, wr, uin.meta, uin.buf.data(), nullptr, nullptr);
        wr->commit(&status_);
        ::unlink(path.c_str());
      }
    }
    sel->free(&status_);
    upd->free(&status_);
    rd->commit(&status_);
  }

 private:
  // One message buffer with its metadata.
  struct TMessage {
    // The buffer is zero-filled to the message length; the metadata reference is released by the
    // destructor.
    TMessage(ThrowStatusWrapper* st, IMessageMetadata* m) : status(st), meta(m) {
      buf.assign(meta->getMessageLength(status), 0);
    }
    ~TMessage() { meta->release(); }
    // Linear scan of the field names; throws when the statement has no such field.
    int Index(const char* field) {
      for (unsigned i = 0; i < meta->getCount(status); ++i)
        if (std::strcmp(meta->getField(status, i), field) == 0) return static_cast<int>(i);
      throw std::runtime_error(std::string("no field ") + field);
    }
    unsigned char* At(int i) { return buf.data() + meta->getOffset(status, i); }
    // The null indicator is a short at the field's null offset: -1 means null, 0 means a value.
    short& Null(int i) {
      return *reinterpret_cast<short*>(buf.data() + meta->getNullOffset(status, i));
    }
    void SetNull(int i) { Null(i) = -1; }
    // Writes 64 bits for an INT64 column and a 32-bit ISC_LONG for any other type.
    void SetInt(int i, std::int64_t v) {
      Null(i) = 0;
      if (meta->getType(status, i) == SQL_INT64)
        *reinterpret_cast<ISC_INT64*>(At(i)) = v;
      else
        *reinterpret_cast<ISC_LONG*>(At(i)) = static_cast<ISC_LONG>(v);
    }
    std::int64_t GetInt(int i) {
      if (meta->getType(status, i) == SQL_INT64) return *reinterpret_cast<ISC_INT64*>(At(i));
      return *reinterpret_cast<ISC_LONG*>(At(i));
    }
    // VARCHAR layout: a two-byte length followed by the bytes, copied straight into the buffer.
    void SetText(int i, const std::string& s) {
      Null(i) = 0;
      *reinterpret_cast<unsigned short*>(At(i)) = static_cast<unsigned short>(s.size());
      std::memcpy(At(i) + 2, s.data(), s.size());
    }
    std::string GetText(int i) {
      const auto len = *reinterpret_cast<unsigned short*>(At(i));
      return std::string(reinterpret_cast<const char*>(At(i) + 2), len);
    }
    // Reads the blob id of a blob column, as ReadBlob takes it.
    ISC_QUAD Quad(int i) { return *reinterpret_cast<ISC_QUAD*>(At(i)); }
    void SetQuad(int i, ISC_QUAD q) {
      Null(i) = 0;
      *reinterpret_cast<ISC_QUAD*>(At(i)) = q;
    }
    ThrowStatusWrapper* status;
    IMessageMetadata* meta;
    std::vector<unsigned char> buf;
  };

  // Read-only, read committed, record version, no wait: it sees rows other transactions have
  // committed, and a lock conflict fails at once instead of waiting.
  ITransaction* StartRead() {
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_nowait};
    return att_->startTransaction(&status_, sizeof tpb, tpb);
  }
  ITransaction* StartWrite() {
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_nowait};
    return att_->startTransaction(&status_, sizeof tpb, tpb);
  }

  // Reads in 32 KiB segments; the bytes of every call are appended, including the last one, until
  // the blob reports no more data.
  std::string ReadBlob(ITransaction* tr, ISC_QUAD id) {
    std::string data;
    IBlob* blob = att_->openBlob(&status_, tr, &id, 0, nullptr);
    char chunk[32768];
    for (;;) {
      unsigned got = 0;
      const int r = blob->getSegment(&status_, sizeof chunk, chunk, &got);
      data.append(chunk, got);
      if (r == IStatus::RESULT_NO_DATA) break;
    }
    blob->close(&status_);
    return data;
  }
  // Writes in 32 KiB segments: a 102,400-byte photo goes as 32,768 + 32,768 + 32,768 + 4,096. An
  // empty string gives an empty blob.
  ISC_QUAD WriteBlob(ITransaction* tr, const std::string& data) {
    ISC_QUAD id{};
    IBlob* blob = att_->createBlob(&status_, tr, &id, 0, nullptr);
    for (std::size_t pos = 0; pos < data.size();) {
      const unsigned n = static_cast<unsigned>(std::min<std::size_t>(data.size() - pos, 32768));
      blob->putSegment(&status_, n, data.data() + pos);
      pos += n;
    }
    blob->close(&status_);
    return id;
  }

  // The MD5 while writing a temporary file, on the disk, then linked to its
  // name (the next "_N" when taken), the folder on the disk.
  std::string Store(const std::string& content) {
    // The counter makes every temporary name new within this object, and O_EXCL makes open fail,
    // and Check throw, if the name already exists.
    const std::string tmp = folder_ + "/Temp/Tmp" + std::to_string(++tmp_counter_) + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    Check(fd >= 0, "open");
    storage::TMd5 md5;
    md5.Update(content.data(), content.size());
    Check(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
          "write");
    // The data reaches the disk before the file gets its digest name.
    Check(::fsync(fd) == 0, "fsync");
    ::close(fd);
    const std::string digest = md5.HexUpper();
    const std::string dir = folder_ + "/" + digest.substr(0, 2);
    ::mkdir(dir.c_str(), 0755);
    std::string name = digest;
    // link never replaces: on EEXIST it tries digest_2, then digest_3, and so on, since n starts
    // at 1 and is raised before use. Any other error throws.
    for (int n = 1; ::link(tmp.c_str(), (dir + "/" + name).c_str()) != 0;) {
      Check(errno == EEXIST, "link");
      name = digest + "_" + std::to_string(++n);
    }
    ::unlink(tmp.c_str());
    // Syncing the folder puts the new name on the disk.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dfd);
    ::close(dfd);
    return name;
  }
  // Sizes the string from fstat, reads until it is full or read returns 0 or an error, then cuts
  // it to the bytes actually read.
  static void ReadFile(const std::string& path, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    Check(fd >= 0, "open");
    struct stat st {};
    ::fstat(fd, &st);
    content.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < content.size()) {
      const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    ::close(fd);
  }

  std::string folder_;
  IMaster* master_;
  IUtil* util_;
  ThrowStatusWrapper status_;
  IProvider* prov_ = nullptr;
  IAttachment* att_ = nullptr;
  std::uint64_t tmp_counter_ = 0;
};

// ---- ours ----

class TQuietHost : public IPhotoTransferHost {
 public:
  // A host with no output that never asks the transfer to stop, so only the transfer's own work is
  // timed.
  void ClearLines() override {}
  void AddLine(const std::string&) override {}
  void ShowProgress(std::int64_t, std::int64_t) override {}
  void Ended(const std::string&) override {}
  void BetweenBatches() override {}
  bool KeepRunning() override { return true; }
};

// Wall-clock seconds of one call of f.
double Seconds(const std::function<void()>& f) {
  const auto t0 = SteadyClock::now();
  f();
  return std::chrono::duration<double>(SteadyClock::now() - t0).count();
}

// Takes v by value, so sorting leaves the caller's vector as it was; with three values it returns
// the middle one.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Counts through a pooled connection, so the check uses the same database view as the transfer.
std::int64_t CountIn(TPhotoState state) {
  TBorrowedConnection c(ctFB, true);
  return CountPhotos(*c, state);
}

}  // namespace

// Sets up one private server, a program folder for the storage, and the connection pool before
// anything is timed.
int main() {
  try {
    TBenchServer server("transfer", "");
    const std::string folder = server.dir + "/program";
    fs::create_directories(folder);
    platform::SetProgramFolder(folder);
    TConnectionsPool::StartConnectionsPool();
    TConnectionsPool::SetConnectionParams(
        TMyConnectionParams{server.database, "TCP", "127.0.0.1", std::to_string(server.port),
                            "UTF8", "", server.user, server.password, ""});
    {
      TBorrowedConnection c(ctFB, true);
      for (int i = 1; i <= kPhotos; ++i) {
        c->InsertFromControls("DOC_ORDER_SERV_PHOTOS", {"ID", "NORMAL"},
                              {i, Variant::FromBytes(Photo(i))});
        // Commits every 50 inserts, so the 1,000 photos go in through 20 commits; the last Commit
        // closes any remainder.
        if (i % 50 == 0) c->Commit();
      }
      c->Commit();
    }
    // The bare program has its own folder, apart from the storage in the program folder, and
    // attaches only after all photos are committed.
    TBare bare(server, server.dir + "/bare");
    std::vector<double> ours_db2ls, ours_ls2db, bare_db2ls, bare_ls2db;
    // The database grows with every rewrite of the blobs, so the side that
    // goes first alternates from round to round.
    for (int round = 0; round < kRounds; ++round) {
      // Each direction is checked to have moved every photo, which also leaves all photos in the
      // database for whichever side runs next.
      auto ours = [&] {
        TQuietHost host;
        ours_db2ls.push_back(Seconds([&] { TransferDB2LS(host); }));
        if (CountIn(TPhotoState::Storage) != kPhotos) throw std::runtime_error("DB2LS incomplete");
        ours_ls2db.push_back(Seconds([&] { TransferLS2DB(host); }));
        if (CountIn(TPhotoState::Database) != kPhotos) throw std::runtime_error("LS2DB incomplete");
      };
      auto theirs = [&] {
        bare_db2ls.push_back(Seconds([&] { bare.DB2LS(); }));
        if (CountIn(TPhotoState::Storage) != kPhotos)
          throw std::runtime_error("bare DB2LS incomplete");
        bare_ls2db.push_back(Seconds([&] { bare.LS2DB(); }));
        if (CountIn(TPhotoState::Database) != kPhotos)
          throw std::runtime_error("bare LS2DB incomplete");
      };
      // Round 1 runs ours first, round 2 the bare side first, round 3 ours first again.
      if (round % 2 == 0) {
        ours();
        theirs();
      } else {
        theirs();
        ours();
      }
      std::printf("round %d: ours db2ls %.2f s ls2db %.2f s; bare db2ls %.2f s ls2db %.2f s\n",
                  round + 1, ours_db2ls.back(), ours_ls2db.back(), bare_db2ls.back(),
                  bare_ls2db.back());
      // Flushes so each round's line appears at once when the output goes to a pipe or file.
      std::fflush(stdout);
    }
    // The storage is finished while the pool still exists, and the pool is shut down after it.
    TLocalStorage::Finalize();
    TConnectionsPool::ShutdownConnectionsPool();
    // Each ratio divides our median by the bare median; lower means ours is closer to the bare
    // program.
    std::printf("transfer_bench: db2ls_ratio=%.2f ls2db_ratio=%.2f\n",
                Median(ours_db2ls) / Median(bare_db2ls), Median(ours_ls2db) / Median(bare_ls2db));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "transfer_bench: %s\n", e.what());
    return 1;
  } catch (const Firebird::FbException&) {
    std::fprintf(stderr, "transfer_bench: Firebird error\n");
    return 1;
  }
}
