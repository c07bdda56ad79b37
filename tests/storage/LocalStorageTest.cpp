// Saving, loading, existence, deletion, quota and recount of the local
// storage on real files in a temporary program folder.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "platform/FileHandle.h"
#include "platform/Utf8Path.h"
#include "storage/Md5.h"
#include "storage/StoragePaths.h"
#include "storage/StorageTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Identifiers that Save must return for empty content and for "abc". Their first two characters
// name the subfolder the file goes into: D4/ and 90/ below.
const std::string kEmptyMd5 = "D41D8CD98F00B204E9800998ECF8427E";
const std::string kAbcMd5 = "900150983CD24FB0D6963F7D28E17F72";

// Runs f and returns what() of any std::exception it throws, or "(no exception)" when f returns
// normally, so that tests can compare exact error texts. Exceptions not derived from
// std::exception pass through.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

}  // namespace

using Storage = StorageFixture;

TEST_F(Storage, NotReadyBeforeInitializeAndAfterTheFolderGoes) {
  // With true, a storage that is not ready is reported as false. With false, the same state
  // throws, as the next line shows.
  EXPECT_FALSE(TLocalStorage::CheckReady(true));
  EXPECT_EQ(Message([] { TLocalStorage::CheckReady(false); }), "Storage not ready");
  EXPECT_EQ(Message([] { TLocalStorage::Save(Bytes("x")); }), "Storage not ready");
  EXPECT_FALSE(TLocalStorage::Delete("ABCDEF"));  // no folder: nothing touched

  InitQuiet();
  EXPECT_TRUE(TLocalStorage::CheckReady(false));
  // An empty root puts the folder at the program folder's LocalStorage/, while GetCurrentRoot
  // keeps the root text exactly as it was given.
  EXPECT_EQ(LocalStorageTestPeer::RootPath(), Root());
  EXPECT_EQ(TLocalStorage::GetCurrentRoot(), "");

  // Removing the folder after initialisation makes the storage not ready again, so readiness
  // follows the folder on disk and not only the earlier Initialize.
  fs::remove_all(Root());
  EXPECT_FALSE(TLocalStorage::CheckReady(true));
  EXPECT_THROW(TLocalStorage::Save(Bytes("x")), ELocalStorageException);
  EXPECT_THROW(TLocalStorage::Exists(kAbcMd5), ELocalStorageException);
}

TEST_F(Storage, AgentPathInAnyCaseMeansTheProgramFolder) {
  // The lower-case spelling is taken as the program folder, just like an empty root, and
  // Initialize creates the folder.
  TLocalStorage::Initialize("%agentpath%", 0, false, "");
  TLocalStorage::Finalize();
  EXPECT_EQ(LocalStorageTestPeer::RootPath(), Root());
  EXPECT_EQ(TLocalStorage::GetCurrentRoot(), "%agentpath%");
  EXPECT_TRUE(fs::is_directory(Root()));
}

TEST_F(Storage, ARootOnAWindowsDriveCannotBeCreatedHere) {
  // E:\LocalStorage\ is no folder of this system; nothing may appear in the
  // current folder instead.
  fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  std::string msg = Message([] { TLocalStorage::Initialize("E:\\Data\\Photos", 0, false, ""); });
  // Restored straight away, before any check, so later tests run in the old working folder.
  fs::current_path(cwd);
  EXPECT_EQ(msg, "Не могу инициализировать локальное хранилище на диск E:");
  // RootPath is set to the drive's LocalStorage folder even though initialisation fails.
  EXPECT_EQ(LocalStorageTestPeer::RootPath(), "E:\\LocalStorage\\");
  EXPECT_FALSE(TLocalStorage::CheckReady(true));
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(Storage, DigestsOfKnownContent) {
  InitQuiet();
  EXPECT_EQ(TLocalStorage::Save(Bytes("")), kEmptyMd5);
  // A stored file lies at Root/<first two characters of id>/<id>; empty content gives a
  // zero-length file.
  EXPECT_EQ(fs::file_size(Root() + "D4/" + kEmptyMd5), 0u);
  // back starts with content to show that Load replaces the buffer rather than appending to it.
  storage::TBytes back{1, 2, 3};
  EXPECT_TRUE(TLocalStorage::Load(kEmptyMd5, back));
  EXPECT_TRUE(back.empty());

  EXPECT_EQ(TLocalStorage::Save(Bytes("abc")), kAbcMd5);
  EXPECT_EQ(FileText(Root() + "90/" + kAbcMd5), "abc");

  // Content larger than the copy buffer: the digest spans several pieces.
  std::string big(2 * storage::kCopyBufferSize + 123, '\0');
  // The bytes vary across pieces, so a piece read twice or skipped would change the digest. For
  // example, i = 4096 gives 28672 + 1 = 28673, which is 1 as a char.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  storage::TMd5 md5;
  // The expected digest comes from one Update over the whole buffer, independent of how Save
  // splits the content into kCopyBufferSize pieces.
  md5.Update(big.data(), big.size());
  std::string expected = md5.HexUpper();
  std::string id = TLocalStorage::Save(Bytes(big));
  EXPECT_EQ(id, expected);
  EXPECT_EQ(FileText(Root() + id.substr(0, 2) + "/" + id), big);
}

TEST_F(Storage, RepeatsGetNumberedNamesAndDeleteTakesOnlyItsOwnSubFiles) {
  InitQuiet();
  const auto photo = Bytes("the same photo");
  std::string a = TLocalStorage::Save(photo);
  std::string b = TLocalStorage::Save(photo);
  std::string c = TLocalStorage::Save(photo);
  // A plain identifier is the 32 hex characters of the digest; repeats add _2, _3 and so on to it.
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(b, a + "_2");
  EXPECT_EQ(c, a + "_3");

  // A sub-file is stored beside its file as <id>.<sub name>, as the expected set below shows.
  TLocalStorage::SaveSub(a, "thumb", Bytes("ta"));
  TLocalStorage::SaveSub(b, "thumb", Bytes("tb"));
  TLocalStorage::SaveSub(b, "small.png", Bytes("sb"));
  TLocalStorage::SaveSub(c, "thumb", Bytes("tc"));
  const std::string folder = a.substr(0, 2) + "/";
  const std::int64_t before = LocalStorageTestPeer::CurrentSize();

  // Deleting b takes b, b.thumb and b.small. The .thumb files of a and c begin with the same
  // digest but stay.
  EXPECT_TRUE(TLocalStorage::Delete(b));
  EXPECT_EQ(FilesUnder(Root()), (std::set<std::string>{folder + a, folder + a + ".thumb",
                                                       folder + c, folder + c + ".thumb"}));
  // 14 is the length of "the same photo"; each 2 is one of "tb" and "sb".
  EXPECT_EQ(LocalStorageTestPeer::CurrentSize(), before - 14 - 2 - 2);

  EXPECT_FALSE(TLocalStorage::Delete(b));  // gone: nothing changes
  EXPECT_EQ(LocalStorageTestPeer::CurrentSize(), before - 18);

  // The smallest free number is taken again.
  EXPECT_EQ(TLocalStorage::Save(photo), b);
  // Deleting the unnumbered identifier leaves the numbered ones and their sub-files in place.
  EXPECT_TRUE(TLocalStorage::Delete(a));
  EXPECT_FALSE(TLocalStorage::Exists(a));
  EXPECT_TRUE(TLocalStorage::Exists(b));
  EXPECT_TRUE(TLocalStorage::ExistsSub(c, "thumb"));
}

TEST_F(Storage, SubNamesLoseFolderAndExtension) {
  InitQuiet();
  std::string id = TLocalStorage::Save(Bytes("photo"));
  // Only "thumb" is kept from this name: the folder part and the extension are dropped, giving the
  // file <id>.thumb.
  TLocalStorage::SaveSub(id, "C:\\x\\thumb.jpg", Bytes("small"));
  const std::string path = Root() + id.substr(0, 2) + "/" + id + ".thumb";
  EXPECT_EQ(FileText(path), "small");
  std::string name = "junk";
  EXPECT_TRUE(TLocalStorage::ExistsSub(id, "thumb", name));
  EXPECT_EQ(name, path);

  // A sub-file of the same name is replaced.
  TLocalStorage::SaveSub(id, "/other/place/thumb.png", Bytes("newer"));
  storage::TBytes back;
  EXPECT_TRUE(TLocalStorage::LoadSub(id, "thumb", back));
  EXPECT_EQ(back, Bytes("newer"));

  // Each of these has an empty bare name once its folder and extension are dropped, so it is
  // refused.
  for (const std::string sub : {".jpg", "", "C:\\x\\", "..", "x/.png"}) {
    SCOPED_TRACE(sub);
    EXPECT_EQ(Message([&] { TLocalStorage::SaveSub(id, sub, Bytes("s")); }), "Bad file sub name");
    EXPECT_EQ(Message([&] { TLocalStorage::ExistsSub(id, sub); }), "Bad file sub name");
  }
  // SaveSub needs the stored file to exist: this digest was never saved in this test, so the call
  // fails.
  EXPECT_EQ(Message([] { TLocalStorage::SaveSub(kAbcMd5, "thumb", Bytes("s")); }),
            "File not found");
  EXPECT_FALSE(TLocalStorage::ExistsSub(id, "missing", name));
  EXPECT_EQ(name, "");
}

TEST_F(Storage, QuotaBoundary) {
  struct Case {
    std::int64_t stored;
    std::size_t size;
    bool passes;
  };
  // The quota is 1000, and a save passes only while stored + size stays below it: 900 + 99 = 999
  // passes, while 900 + 100 and 999 + 1 reach 1000 and are refused.
  for (const Case& c : {Case{900, 99, true}, Case{900, 100, false}, Case{999, 1, false},
                        Case{0, 999, true}, Case{0, 1000, false}}) {
    SCOPED_TRACE(std::to_string(c.stored) + " + " + std::to_string(c.size));
    // Each case starts from a zero counter and an empty folder, so stored is the only content
    // counted.
    LocalStorageTestPeer::Reset();
    fs::remove_all(Root());  // the service thread's first pass finds nothing
    InitQuiet(1000);
    if (c.stored > 0) {
      std::string id =
          TLocalStorage::Save(storage::TBytes(static_cast<std::size_t>(c.stored), 'a'));
      ASSERT_TRUE(TLocalStorage::Exists(id));
    }
    storage::TBytes data(c.size, 'b');
    if (c.passes) {
      EXPECT_NO_THROW(TLocalStorage::Save(data));
      EXPECT_EQ(LocalStorageTestPeer::CurrentSize(), c.stored + static_cast<std::int64_t>(c.size));
    } else {
      EXPECT_EQ(Message([&] { TLocalStorage::Save(data); }), "No storage free space");
      // A refused save leaves the counter where it was.
      EXPECT_EQ(LocalStorageTestPeer::CurrentSize(), c.stored);
    }
  }
  // Without a quota nothing is refused; SetQuota takes effect at once.
  TLocalStorage::SetQuota(0);
  // A quota of 0 means no limit: 5000 bytes pass.
  EXPECT_NO_THROW(TLocalStorage::Save(storage::TBytes(5000, 'c')));
  // With 5000 bytes already counted, a quota of 1 refuses even empty content, right after
  // SetQuota.
  TLocalStorage::SetQuota(1);
  EXPECT_THROW(TLocalStorage::Save(Bytes("")), ELocalStorageException);
}

TEST_F(Storage, ExistenceForms) {
  InitQuiet();
  std::string id = TLocalStorage::Save(Bytes("abc"));
  const std::string path = Root() + "90/" + id;
  std::string name = "junk";
  EXPECT_TRUE(TLocalStorage::Exists(id));
  // This overload also fills name with the full path of the stored file.
  EXPECT_TRUE(TLocalStorage::Exists(id, name));
  EXPECT_EQ(name, path);
  name = "junk";
  EXPECT_TRUE(TLocalStorage::ExistsFileName(id, name));
  EXPECT_EQ(name, path);

  const std::string missing = "0123456789ABCDEF0123456789ABCDEF";
  name = "junk";
  EXPECT_FALSE(TLocalStorage::Exists(missing, name));
  EXPECT_EQ(name, "");
  EXPECT_FALSE(TLocalStorage::ExistsFileName(missing, name));
  EXPECT_EQ(name, Root() + "01/" + missing);

  // A folder under an identifier's name is no stored file.
  fs::create_directories(Root() + "01/" + missing);
  // Exists requires a file; a folder at that path does not count.
  EXPECT_FALSE(TLocalStorage::Exists(missing));
}

TEST_F(Storage, LoadForms) {
  InitQuiet();
  std::string id = TLocalStorage::Save(Bytes("hello"));
  auto stream = TLocalStorage::Load(id);
  char buf[16] = {};
  // Reading into 16 bytes returns 5, the whole content.
  EXPECT_EQ(stream->Read(buf, sizeof buf), 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");

  // The stream form appends at the target's current position.
  storage::TMemoryStream target(Bytes("ab"));
  target.Seek(0, storage::TSeekOrigin::End);
  EXPECT_TRUE(TLocalStorage::Load(id, target));
  EXPECT_EQ(target.Bytes(), Bytes("abhello"));

  EXPECT_EQ(Message([] { TLocalStorage::Load(""); }), "File not found");
  EXPECT_EQ(Message([] { TLocalStorage::LoadSub("", "thumb"); }), "File not found");
  const std::string missing = "0123456789ABCDEF0123456789ABCDEF";
  try {
    // A well-formed identifier with no file raises platform::EFOpenError, and its text holds the
    // full path Root/01/<id>.
    TLocalStorage::Load(missing);
    FAIL() << "no error for a missing file";
  } catch (const platform::EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find(Root() + "01/" + missing), std::string::npos) << e.what();
  }
  // The stored file exists but has no thumb sub-file, which also gives EFOpenError.
  EXPECT_THROW(TLocalStorage::LoadSub(id, "thumb"), platform::EFOpenError);
}

TEST_F(Storage, VolumeTransferLoadsFromTheOldFolderUntilTheFileIsMoved) {
  InitQuiet();
  const std::string old = dir_ + "/old/LocalStorage/";
  PutFile(old + "90/" + kAbcMd5, "old copy");
  LocalStorageTestPeer::SetRootOldPath(old);
  storage::TBytes data;
  EXPECT_THROW(TLocalStorage::Load(kAbcMd5, data), platform::EFOpenError);  // no transfer running

  LocalStorageTestPeer::Reset();
  fs::remove_all(Root());
  // Initialising with the third argument true is what lets Load fall back to the old folder; the
  // earlier Initialize with false did not.
  TLocalStorage::Initialize("", 0, true, "%AGENTPATH%");
  TLocalStorage::Finalize();
  // Set after Initialize so that the test's old folder is the one looked in, not the one
  // Initialize derives from its last argument.
  LocalStorageTestPeer::SetRootOldPath(old);
  EXPECT_TRUE(TLocalStorage::Load(kAbcMd5, data));
  EXPECT_EQ(data, Bytes("old copy"));
  EXPECT_FALSE(TLocalStorage::Exists(kAbcMd5));  // existence looks only at the new folder

  // Once the same content is in the new folder, Load takes the new copy over the old one.
  TLocalStorage::Save(Bytes("abc"));
  EXPECT_TRUE(TLocalStorage::Load(kAbcMd5, data));
  EXPECT_EQ(data, Bytes("abc"));
}

TEST_F(Storage, RecountTakesTwoCharacterEntriesOnly) {
  InitQuiet();
  PutFile(Root() + "AB/file", std::string(10, 'x'));
  PutFile(Root() + "AB/deep/inner", std::string(100, 'x'));  // deeper folders: not counted
  PutFile(Root() + "CD/one", std::string(3, 'x'));
  PutFile(Root() + "CD/two.thumb", std::string(4, 'x'));
  PutFile(Root() + "Z", std::string(5, 'x'));       // one character at the top: counted
  PutFile(Root() + "XY", std::string(7, 'x'));      // two characters: counted
  PutFile(Root() + "XYZ", std::string(1000, 'x'));  // longer names: not counted
  PutFile(Root() + "Temp/Tmp1.tmp", std::string(50, 'x'));
  PutFile(Root() + "Temp2/f", std::string(60, 'x'));
  // The counter is set to a wrong value, so the result must come from a fresh count of the files.
  LocalStorageTestPeer::SetCurrentSize(123456);
  // 10 (AB/file) + 3 + 4 (CD) + 5 (Z) + 7 (XY) = 29. Names of three or more characters, such as
  // XYZ, Temp and Temp2, are skipped, and so are files in deeper folders.
  EXPECT_EQ(TLocalStorage::GetCurrentSize(), 10 + 3 + 4 + 5 + 7);
}

TEST_F(Storage, TemporaryStreamIsDeletedUnlessSaved) {
  InitQuiet();
  std::string kept;
  {
    // The temporary stream is a named file in Root/Temp/, named Tmp<hex>.tmp.
    auto tmp = TLocalStorage::CreateTmpStream();
    kept = tmp->FileName();
    EXPECT_EQ(fs::path(kept).parent_path().string() + "/", Root() + "Temp/");
    std::string leaf = fs::path(kept).filename().string();
    EXPECT_EQ(leaf.substr(0, 3), "Tmp");
    EXPECT_EQ(leaf.substr(leaf.size() - 4), ".tmp");
    // The system names it (Wine writes the number in lower case).
    EXPECT_EQ(leaf.substr(3, leaf.size() - 7).find_first_not_of("0123456789ABCDEFabcdef"),
              std::string::npos);
    tmp->Write("abc", 3);
    EXPECT_TRUE(fs::exists(kept));
  }
  EXPECT_FALSE(fs::exists(kept));

  // Save moves it; a later destruction leaves the new file alone.
  const std::string target = dir_ + "/saved.bin";
  {
    auto tmp = TLocalStorage::CreateTmpStream();
    tmp->Write("payload", 7);
    // Save moves the temporary file to the target, so its old name is gone.
    tmp->Save(target);
    EXPECT_FALSE(fs::exists(tmp->FileName()));
    char c;
    EXPECT_THROW(tmp->Read(&c, 1), platform::EOSError);  // no open file after Save
  }
  EXPECT_EQ(FileText(target), "payload");

  // The move never replaces: the error is raised and the file still goes.
  {
    auto tmp = TLocalStorage::CreateTmpStream();
    kept = tmp->FileName();
    tmp->Write("other", 5);
    // The target already holds "payload", so Save throws EOSError. Destroying the stream still
    // deletes the temporary file, and the target keeps its content.
    EXPECT_THROW(tmp->Save(target), platform::EOSError);
  }
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_EQ(FileText(target), "payload");
}

TEST_F(Storage, TemporaryStreamMovesAcrossFileSystems) {
#ifdef _WIN32
  GTEST_SKIP() << "the second file system is looked for at /dev/shm";
#else
  struct stat a {
  }, b{};
  // Runs only when /dev/shm is on another device than the test folder, where a rename cannot be
  // used and the content has to cross file systems.
  if (::stat(dir_.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  InitQuiet();
  // The process id keeps test runs held at the same time apart.
  const std::string target = "/dev/shm/oxbrin-storage-move-" + std::to_string(::getpid());
  // Leftovers are removed first, because Save never replaces an existing file.
  fs::remove(target);
  {
    auto tmp = TLocalStorage::CreateTmpStream();
    tmp->Write("across", 6);
    tmp->Save(target);
  }
  EXPECT_EQ(FileText(target), "across");
  // After the move across file systems, nothing is left behind in Temp.
  EXPECT_TRUE(fs::is_empty(Root() + "Temp"));
  fs::remove(target);
#endif
}

namespace {

// A source that fails after handing out part of its content, as a dropped
// network read would.
class TBrokenStream : public storage::TStream {
 public:
  // Hands out fail_at bytes of 'p' in total, then throws EReadError on the next Read.
  explicit TBrokenStream(std::size_t fail_at) : fail_at_(fail_at) {}
  std::size_t Read(void* Buffer, std::size_t Count) override {
    if (pos_ >= fail_at_) throw storage::EReadError("source went away");
    // A Read never passes fail_at. With fail_at = 1.5 × kCopyBufferSize and full-buffer reads, the
    // first Read returns a whole buffer, the second returns half a buffer, and the third throws.
    std::size_t n = std::min(Count, fail_at_ - pos_);
    std::memset(Buffer, 'p', n);
    pos_ += n;
    return n;
  }
  void Write(const void*, std::size_t) override {}
  // End always reports 4 MiB, whatever can be read. Begin moves the position. Any other origin
  // returns the position and ignores Offset.
  std::int64_t Seek(std::int64_t Offset, storage::TSeekOrigin Origin) override {
    if (Origin == storage::TSeekOrigin::End) return 4 * 1048576;
    if (Origin == storage::TSeekOrigin::Begin) pos_ = static_cast<std::size_t>(Offset);
    return static_cast<std::int64_t>(pos_);
  }

 private:
  std::size_t fail_at_;
  std::size_t pos_ = 0;
};

}  // namespace

// Both ways a stored file is written: unnamed files (where the file system
// has them) and named temporary files in Temp.
class StorageWriteWays : public StorageFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter is set after the fixture's SetUp, whose Reset turns unnamed files back on, so
  // that the choice survives into InitQuiet.
  void SetUp() override {
    StorageFixture::SetUp();
    LocalStorageTestPeer::SetUseUnnamedFiles(GetParam());
    InitQuiet();
  }
};

// The name generator gives the two runs readable suffixes instead of index numbers.
INSTANTIATE_TEST_SUITE_P(Ways, StorageWriteWays, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "NamedTemp"; });

TEST_P(StorageWriteWays, InterruptedSaveLeavesNothingUnderAnIdentifier) {
  std::string whole = TLocalStorage::Save(Bytes("first"));
  std::set<std::string> before = FilesUnder(Root());
  // The failure comes after one and a half copy buffers, so at least one full piece is written
  // before the error.
  TBrokenStream broken(storage::kCopyBufferSize + storage::kCopyBufferSize / 2);
  EXPECT_THROW(TLocalStorage::Save(broken), storage::EReadError);
  EXPECT_EQ(FilesUnder(Root()), before);  // no stored file, no temporary file
  // 5 is "first", the only stored content.
  EXPECT_EQ(LocalStorageTestPeer::CurrentSize(), 5);

  TBrokenStream brokenSub(10);
  // A sub-file save that fails after 10 bytes leaves no partial whole.thumb.
  EXPECT_THROW(TLocalStorage::SaveSub(whole, "thumb", brokenSub), storage::EReadError);
  EXPECT_EQ(FilesUnder(Root()), before);

  // The next save of the same content is whole and numbered as usual.
  EXPECT_EQ(TLocalStorage::Save(Bytes("first")), whole + "_2");
}

TEST_P(StorageWriteWays, ParallelSavesOfOneContentGetDistinctNames) {
  constexpr int kThreads = 4, kEach = 8;
  std::vector<std::vector<std::string>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) ids[t].push_back(TLocalStorage::Save(Bytes("same")));
    });
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (auto& v : ids) all.insert(v.begin(), v.end());
  // 4 threads × 8 saves of the same content give 32 different identifiers.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  // 32 files of 4 bytes make 128, both in the counter and in a fresh count of the files.
  EXPECT_EQ(LocalStorageTestPeer::CurrentSize(), kThreads * kEach * 4);
  EXPECT_EQ(TLocalStorage::GetCurrentSize(), kThreads * kEach * 4);
  for (const std::string& id : all)
    EXPECT_EQ(FileText(Root() + id.substr(0, 2) + "/" + id), "same");
  // No temporary file is left from any of the threads.
  std::set<std::string> temp = FilesUnder(Root() + "Temp");
  EXPECT_TRUE(temp.empty());
}

TEST_F(Storage, IdentifiersThatLeaveTheFolderAreRefused) {
  InitQuiet();
  // Files an unchecked identifier would reach from the storage folder.
  PutFile(dir_ + "/..victim", "outside");
  PutFile(dir_ + "/victim", "outside");
  PutFile(dir_ + "/victim.thumb", "outside");
  PutFile(Root() + "Temp/x", "inside, not a stored file");
  // The list covers leading dots, folder separators of both kinds, wildcards, a drive colon and an
  // embedded NUL character.
  const std::vector<std::string> bad = {
      "..victim",   "../victim", "..",  ".",   "AB/../../victim",
      "..\\victim", "*",         "AB?", "C:x", std::string("AB\0x", 4)};
  for (const std::string& id : bad) {
    SCOPED_TRACE(id);
    std::string shown = id;  // control characters are shown as '?'
    if (shown.find('\0') != std::string::npos) shown[shown.find('\0')] = '?';
    std::string name = "junk";
    // The existence checks answer false and clear name, while Load, LoadSub, Delete and SaveSub
    // throw "Bad file ID: " with the identifier as shown.
    EXPECT_FALSE(TLocalStorage::Exists(id, name));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(TLocalStorage::ExistsFileName(id, name));
    EXPECT_EQ(Message([&] { TLocalStorage::Load(id); }), "Bad file ID: " + shown);
    EXPECT_EQ(Message([&] { TLocalStorage::LoadSub(id, "thumb"); }), "Bad file ID: " + shown);
    EXPECT_EQ(Message([&] { TLocalStorage::Delete(id); }), "Bad file ID: " + shown);
    EXPECT_EQ(Message([&] { TLocalStorage::SaveSub(id, "thumb", Bytes("x")); }),
              "Bad file ID: " + shown);
  }
  // Delete refuses an empty identifier with an error, while Exists only answers false.
  EXPECT_EQ(Message([] { TLocalStorage::Delete(""); }), "Bad file ID: ");
  EXPECT_FALSE(TLocalStorage::Exists(""));
  EXPECT_EQ(FileText(dir_ + "/..victim"), "outside");
  EXPECT_EQ(FileText(dir_ + "/victim"), "outside");
  EXPECT_EQ(FileText(dir_ + "/victim.thumb"), "outside");

  // A sub name with folders stays beside its file.
  std::string id = TLocalStorage::Save(Bytes("abc"));
  // The sub name is reduced to "evil", so the file lands at 90/<id>.evil beside its stored file.
  TLocalStorage::SaveSub(id, "../../../../evil.txt", Bytes("e"));
  EXPECT_TRUE(fs::exists(Root() + "90/" + id + ".evil"));
  EXPECT_FALSE(fs::exists(dir_ + "/evil.txt"));
}

TEST_F(Storage, SaveFromAFileAndFromAStream) {
  InitQuiet();
  PutFile(dir_ + "/source.jpg", "abc");
  // Saving from a path stores the file's content under its digest.
  EXPECT_EQ(TLocalStorage::Save(fs::path(dir_ + "/source.jpg")), kAbcMd5);
  EXPECT_THROW(TLocalStorage::Save(fs::path(dir_ + "/missing.jpg")), platform::EFOpenError);

  // A stream positioned at its end is stored whole.
  storage::TMemoryStream stream(Bytes("abc"));
  stream.Seek(0, storage::TSeekOrigin::End);
  // "abc" is already stored, so the stream copy is numbered _2.
  EXPECT_EQ(TLocalStorage::Save(stream), kAbcMd5 + "_2");

  // With flushing off, saving still stores and numbers the content as usual.
  TLocalStorage::SetFlushWrites(false);
  EXPECT_EQ(TLocalStorage::Save(Bytes("abc")), kAbcMd5 + "_3");
}

// A program folder named outside ASCII: the storage finds every file it
// made there (on Windows a path made from the text in the ANSI code page
// would name another folder).
TEST_F(Storage, AFolderNamedOutsideAsciiHoldsItsFiles) {
  const std::string folder = dir_ + "/Фото агента";
  // PathFromUtf8 builds the file system path from the UTF-8 text.
  fs::create_directories(platform::PathFromUtf8(folder));
  platform::SetProgramFolder(folder);
  TLocalStorage::Initialize("", 0, false, "");
  TLocalStorage::Finalize();
  ASSERT_TRUE(TLocalStorage::CheckReady(true));

  const std::string id = TLocalStorage::Save(Bytes("abc"));
  EXPECT_EQ(id, kAbcMd5);
  TLocalStorage::SaveSub(id, "thumb", Bytes("t"));
  EXPECT_TRUE(TLocalStorage::Exists(id));
  EXPECT_TRUE(TLocalStorage::ExistsSub(id, "thumb"));
  storage::TBytes back;
  EXPECT_TRUE(TLocalStorage::Load(id, back));
  EXPECT_EQ(back, Bytes("abc"));
  LocalStorageTestPeer::SetCurrentSize(99);
  // The fresh count finds 3 bytes of "abc" and 1 byte of "t", whatever the counter held.
  EXPECT_EQ(TLocalStorage::GetCurrentSize(), 3 + 1);  // counted again from the files

  EXPECT_TRUE(TLocalStorage::Delete(id));
  EXPECT_FALSE(TLocalStorage::Exists(id));
  EXPECT_FALSE(TLocalStorage::ExistsSub(id, "thumb"));
  // Delete also removes the sub-file and takes both sizes off the counter.
  EXPECT_EQ(LocalStorageTestPeer::CurrentSize(), 0);

  {
    std::ofstream out(platform::PathFromUtf8(folder + "/снимок.jpg"), std::ios::binary);
    out << "abc";
  }
  // Save is given a path built from UTF-8 text in the non-ASCII folder.
  EXPECT_EQ(TLocalStorage::Save(platform::PathFromUtf8(folder + "/снимок.jpg")), kAbcMd5);
  auto temp = TLocalStorage::CreateTmpStream();
  ASSERT_NE(temp, nullptr);
  temp.reset();  // not saved: deleted
  // Only the re-saved file remains: no sub-file and no temporary file. FilesUnder lists files
  // only, so the empty Temp folder does not show.
  EXPECT_EQ(FilesUnder(folder + "/LocalStorage"),
            (std::set<std::string>{id.substr(0, 2) + "/" + id}));
}

// A name is on the disk only once its folder is flushed: a flush that fails
// fails the save, with the system's reason; the file is stored and counted.
TEST_F(Storage, AFolderFlushThatFailsFailsTheSave) {
  InitQuiet();
  const std::string id = TLocalStorage::Save(Bytes("abc"));
  // The folder flush is replaced by one that always returns EIO.
  LocalStorageTestPeer::SetFolderFlush([](const std::string&) { return EIO; });
  const struct {
    const char* what;
    std::function<void()> save;
  } saves[] = {
      {"Save", [] { TLocalStorage::Save(Bytes("abc")); }},
      {"SaveSub", [&] { TLocalStorage::SaveSub(id, "thumb", Bytes("t")); }},
  };
  for (const auto& c : saves) {
    SCOPED_TRACE(c.what);
    // The save fails with the system's text for EIO.
    EXPECT_EQ(Message(c.save), std::strerror(EIO));
  }
  EXPECT_TRUE(TLocalStorage::Exists(kAbcMd5 + "_2"));
  EXPECT_TRUE(TLocalStorage::ExistsSub(id, "thumb"));
  // The files were still written and counted: 3 (first save) + 3 (_2) + 1 (thumb) = 7.
  EXPECT_EQ(LocalStorageTestPeer::CurrentSize(), 3 + 3 + 1);

  // Without flushing nothing is asked of the folder.
  TLocalStorage::SetFlushWrites(false);
  // The failing flush is not called any more, so both saves succeed.
  EXPECT_EQ(TLocalStorage::Save(Bytes("abc")), kAbcMd5 + "_3");
  TLocalStorage::SaveSub(id, "thumb", Bytes("t"));
}
