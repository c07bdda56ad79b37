// Support of the photo transfer tests: photo rows seeded into a real test
// database, the pool pointed at it, the rows read back with their state, and
// a host that records what a transfer shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/ConnectionsPoolUnit.h"
#include "db/TestDatabase.h"
#include "photos/PhotoTransfer.h"
#include "storage/Md5.h"

// The pool's settings for a test database on server.
inline TMyConnectionParams PoolParams(const TTestServer& server, const std::string& path,
                                      int port = 0) {
  return TMyConnectionParams{path,   "TCP", server.Host, std::to_string(port ? port : server.Port),
                             "UTF8", "",    server.User, server.Password,
                             ""};
}

// A photo of size bytes that differs from the photos of other seeds.
inline std::string PhotoBytes(int seed, std::size_t size = 3000) {
  std::string b(size, '\0');
  std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(seed + 1);
  for (char& c : b) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return b;
}

inline std::string Md5Of(const std::string& bytes) {
  storage::TMd5 md5;
  md5.Update(bytes.data(), bytes.size());
  return md5.HexUpper();
}

// One row as the table holds it.
struct TPhotoRow {
  bool HasNormal = false;
  std::string Normal;
  bool HasChecksum = false;
  std::string Checksum;
};

// Inserts photos in the database state with IDs 1, 2, ... (or first_id on)
// and commits.
inline void SeedDatabasePhotos(TDBConnection& c, const std::vector<std::string>& photos,
                               std::int64_t first_id = 1) {
  for (std::size_t i = 0; i < photos.size(); ++i) {
    c.InsertFromControls("DOC_ORDER_SERV_PHOTOS", {"ID", "NORMAL"},
                         {Variant::FromInt64(first_id + static_cast<std::int64_t>(i)),
                          Variant::FromBytes(photos[i])});
  }
  c.Commit();
}

inline std::map<std::int64_t, TPhotoRow> ReadPhotoRows(TDBConnection& c) {
  std::map<std::int64_t, TPhotoRow> rows;
  auto d = c.GiveMeResultSet("select ID, NORMAL, MD5_CHECKSUM from DOC_ORDER_SERV_PHOTOS");
  for (d->First(); !d->Eof(); d->Next()) {
    TPhotoRow r;
    r.HasNormal = !d->FieldByName("NORMAL").IsNull();
    if (r.HasNormal) r.Normal = d->FieldByName("NORMAL").AsBytes();
    r.HasChecksum = !d->FieldByName("MD5_CHECKSUM").IsNull();
    if (r.HasChecksum) r.Checksum = d->FieldByName("MD5_CHECKSUM").AsString();
    rows[d->FieldByName("ID").AsLargeInt()] = r;
  }
  return rows;
}

// Records everything a transfer shows; KeepRunning answers true for
// batches_to_run batches (negative: always).
class TRecordingHost : public IPhotoTransferHost {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> progress;
  std::vector<std::string> ended;
  int clears = 0;
  int between = 0;
  int batches_to_run = -1;

  void ClearLines() override {
    ++clears;
    lines.clear();
  }
  void AddLine(const std::string& line) override { lines.push_back(line); }
  void ShowProgress(std::int64_t done, std::int64_t total) override {
    progress.push_back(TransferProgressText(done, total));
  }
  void Ended(const std::string& caption) override { ended.push_back(caption); }
  void BetweenBatches() override { ++between; }
  bool KeepRunning() override { return batches_to_run < 0 || between < batches_to_run; }
};
