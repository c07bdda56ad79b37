// The stream classes and the platform's file calls they stand on.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/DiskSpace.h"
#include "platform/FileMove.h"
#include "platform/TempFile.h"
#include "storage/StorageTestSupport.h"
#include "storage/Stream.h"

namespace fs = std::filesystem;
using namespace storage;

// Seeking to 7 on a 5-byte stream and writing one byte makes the size 8, with bytes 5 and 6 zero;
// ReadBuffer then reads exactly the count asked for from the position SetPosition set.
TEST(Streams, MemoryStreamSeekReadWrite) {
  TMemoryStream m;
  m.Write("hello", 5);
  EXPECT_EQ(m.Size(), 5);
  m.Seek(7, TSeekOrigin::Begin);
  m.Write("!", 1);  // a write past the end fills the gap with zeros
  EXPECT_EQ(m.Bytes(), (TBytes{'h', 'e', 'l', 'l', 'o', 0, 0, '!'}));
  m.SetPosition(1);
  char buf[3];
  m.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "ell");
  // A seek before the start is refused with EStreamError rather than clamped to 0.
  EXPECT_THROW(m.Seek(-1, TSeekOrigin::Begin), EStreamError);
  // End-relative: on the 8-byte stream this sets position 7, leaving one byte, so a ReadBuffer of
  // 2 throws EReadError instead of returning a short read as Read does.
  m.Seek(-1, TSeekOrigin::End);
  EXPECT_THROW(m.ReadBuffer(buf, 2), EReadError);
}

// Count 0 ignores the source's position 3 and copies all 4 bytes; a nonzero count starts at the
// current position, so 2 from position 1 gives 'b','c'; 5 exceeds the 4 bytes the source holds at
// all.
TEST(Streams, CopyFromWholeOrCounted) {
  TMemoryStream src(TBytes{'a', 'b', 'c', 'd'});
  src.SetPosition(3);
  TMemoryStream dst;
  EXPECT_EQ(dst.CopyFrom(src, 0), 4);  // 0: the whole source from its start
  EXPECT_EQ(dst.Bytes(), (TBytes{'a', 'b', 'c', 'd'}));
  src.SetPosition(1);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(src, 2), 2);
  EXPECT_EQ(part.Bytes(), (TBytes{'b', 'c'}));
  EXPECT_THROW(part.CopyFrom(src, 5), EReadError);

  // A view over fixed bytes takes reads only; a write throws.
  TMemoryViewStream view("xyz", 3);
  EXPECT_THROW(view.Write("a", 1), EStreamError);
}

class FileStreams : public StorageFixture {};

TEST_F(FileStreams, FileStreamRoundTripAndOpenErrors) {
  const std::string path = dir_ + "/f.bin";
  {
    TFileStream f(path, platform::TFileOpenMode::CreateNew);
    f.Write("0123456789", 10);
    EXPECT_EQ(f.Size(), 10);
    // Three from the end of ten bytes is position 7; Read with an 8-byte buffer returns the 3
    // bytes left instead of failing.
    f.Seek(-3, TSeekOrigin::End);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 3u);
    EXPECT_EQ(std::string(buf, 3), "789");
  }
  // CreateNew refuses a path that already exists; Read mode refuses a directory.
  EXPECT_THROW(TFileStream(path, platform::TFileOpenMode::CreateNew), platform::EFCreateError);
  EXPECT_THROW(TFileStream(dir_, platform::TFileOpenMode::Read), platform::EFOpenError);
  try {
    TFileStream(dir_ + "/missing", platform::TFileOpenMode::Read);
    FAIL();
  } catch (const platform::EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + dir_ + "/missing\". No such file or directory");
  }
}

TEST_F(FileStreams, TempNamesAreUniqueAndExclusive) {
  std::set<std::string> names;
  // Each call creates the file it names, so 50 calls must leave 50 distinct regular files; a
  // missing directory gives EOSError.
  for (int i = 0; i < 50; ++i) names.insert(platform::CreateTempFileName(dir_, "Tmp"));
  EXPECT_EQ(names.size(), 50u);
  for (const auto& n : names) EXPECT_TRUE(fs::is_regular_file(n)) << n;
  EXPECT_THROW(platform::CreateTempFileName(dir_ + "/no/such", "Tmp"), platform::EOSError);
}

TEST_F(FileStreams, MoveNeverReplaces) {
  PutFile(dir_ + "/a", "A");
  PutFile(dir_ + "/b", "B");
  // Results are errno codes: EEXIST leaves both files untouched, 0 takes the file from its old
  // name, ENOENT reports a missing source.
  EXPECT_EQ(platform::TryMoveFileNoReplace(dir_ + "/a", dir_ + "/b"), EEXIST);
  EXPECT_EQ(FileText(dir_ + "/a"), "A");
  EXPECT_EQ(FileText(dir_ + "/b"), "B");
  EXPECT_EQ(platform::TryMoveFileNoReplace(dir_ + "/a", dir_ + "/c"), 0);
  EXPECT_FALSE(fs::exists(dir_ + "/a"));
  EXPECT_EQ(FileText(dir_ + "/c"), "A");
  EXPECT_EQ(platform::TryMoveFileNoReplace(dir_ + "/missing", dir_ + "/d"), ENOENT);
}

TEST_F(FileStreams, AvailableBytes) {
  EXPECT_GT(platform::AvailableBytes(dir_).value_or(0), 0u);
  EXPECT_FALSE(platform::AvailableBytes(dir_ + "/no/such").has_value());
}

TEST_F(FileStreams, UnnamedFileGetsItsNameOnlyWhenLinked) {
  platform::TFileHandle f = platform::CreateUnnamedFile(dir_);
  // Where the file system has no unnamed files the returned handle is not open, and the test is
  // skipped.
  if (!f.IsOpen()) GTEST_SKIP() << "no unnamed files on this file system";
  f.Write("done", 4);
  EXPECT_TRUE(fs::is_empty(dir_));  // nothing visible while it is written
  PutFile(dir_ + "/taken", "old");
  // Linking fails with EEXIST over an existing name and ENOENT under a missing directory, and the
  // same handle can still be linked afterwards.
  EXPECT_EQ(platform::TryLinkUnnamedFile(f, dir_ + "/taken"), EEXIST);
  EXPECT_EQ(FileText(dir_ + "/taken"), "old");
  EXPECT_EQ(platform::TryLinkUnnamedFile(f, dir_ + "/no/such/name"), ENOENT);
  EXPECT_EQ(platform::TryLinkUnnamedFile(f, dir_ + "/name"), 0);
  f.Close();
  EXPECT_EQ(FileText(dir_ + "/name"), "done");

  // Closed without a name, it leaves nothing behind.
  platform::TFileHandle g = platform::CreateUnnamedFile(dir_);
  g.Write("lost", 4);
  g.Close();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// A temporary file stays through a clean-up while its holder has it open,
// and the holder can still give it its final name or delete it; one nobody
// holds any more is removed.
TEST_F(FileStreams, CleanUpTakesOnlyTempFilesNobodyHolds) {
  std::string kept, named, dropped;
  platform::TFileHandle held = platform::CreateTempFile(dir_, "Tmp", kept);
  platform::TFileHandle writing = platform::CreateTempFile(dir_, "Tmp", named);
  // The duplicate keeps the file open after writing is closed, which is what makes named count as
  // held at the clean-up.
  platform::TFileHandle hold = writing.Duplicate();
  writing.Write("done", 4);
  writing.Close();
  platform::CreateTempFile(dir_, "Tmp", dropped);  // let go at once

  // Only dropped, whose handle was a temporary destroyed at the end of its statement, is unheld,
  // so exactly one file goes.
  EXPECT_EQ(platform::RemoveAbandonedTempFiles(dir_, "Tmp"), 1);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(named));
  EXPECT_FALSE(fs::exists(dropped));

  EXPECT_EQ(platform::TryMoveFileNoReplace(named, dir_ + "/final"), 0);
  // Assigning an empty handle releases the duplicate, the last holder of the moved file.
  hold = platform::TFileHandle();
  EXPECT_EQ(FileText(dir_ + "/final"), "done");
  EXPECT_TRUE(fs::remove(kept));
  held.Close();
  // kept was deleted while still open; after its close only final remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}
