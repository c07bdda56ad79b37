// TLocalStorage: folders, saving, loading, existence checks and deletion.
// The recount, the free-space notices and the service thread live in
// LocalStorageService.cpp.
#include "storage/LocalStorage.h"

#include <filesystem>
#include <system_error>

#include "platform/DiskSpace.h"
#include "platform/FileMove.h"
#include "platform/FileReplace.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"
#include "storage/LocalStorageState.h"
#include "storage/Md5.h"
#include "storage/StoragePaths.h"

namespace fs = std::filesystem;
using platform::PathFromUtf8;
using platform::Utf8FromPath;
using storage::State;

namespace {

const char* const kNotReady = "Storage not ready";
const char* const kNoFreeSpace = "No storage free space";
const char* const kNoFolder = "Can,t create folder for file";
const char* const kFileNotFound = "File not found";
const char* const kBadSubName = "Bad file sub name";
const char* const kNoTempFile = "Не могу создать временный файл в локальном хранилище";
const char* const kInitFailed = "Не могу инициализировать локальное хранилище на диск ";

// A folder path without its trailing separator, as the file system calls
// want it.
std::string Trimmed(const std::string& folder) {
  std::string s = folder;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool DirectoryExists(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(PathFromUtf8(Trimmed(folder)), ec);
}

// The file test: something that is not a folder.
bool FileExists(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(PathFromUtf8(path), ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool ForceFolder(const std::string& folder) {
  const fs::path f = PathFromUtf8(Trimmed(folder));
  std::error_code ec;
  if (fs::is_directory(f, ec)) return true;
  fs::create_directories(f, ec);
  return fs::is_directory(f, ec);
}

// The copy buffer of the calling thread, allocated once.
std::uint8_t* CopyBuffer() {
  thread_local std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[storage::kCopyBufferSize]);
  return buffer.get();
}

void CheckFileId(const std::string& FileID) {
  if (storage::IsSafeFileId(FileID)) return;
  std::string shown = FileID;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  throw ELocalStorageException("Bad file ID: " + shown);
}

// Where a stored file's content goes until it gets its name: a file
// without a name on the storage's file system, or, where the file system has
// none, a named file in the storage's Temp folder.
struct TPendingFile {
  platform::TFileHandle handle;
  std::string tempPath;  // empty for an unnamed file
  // Keeps a named file held after handle is closed, until it has its name.
  platform::TFileHandle hold;

  ~TPendingFile() {
    if (!tempPath.empty()) {
      handle = platform::TFileHandle();
      std::error_code ec;
      fs::remove(PathFromUtf8(tempPath), ec);
    }
  }
};

void OpenPending(TPendingFile& pending, const std::string& Root, bool allowUnnamed) {
  if (allowUnnamed && State().FUseUnnamedFiles.load(std::memory_order_relaxed)) {
    pending.handle = platform::CreateUnnamedFile(Trimmed(Root));
    if (pending.handle.IsOpen()) return;
  }
  if (!ForceFolder(Root + "Temp/")) throw ELocalStorageException(kNoFolder);
  pending.handle = platform::CreateTempFile(Root + "Temp/", "Tmp", pending.tempPath);
  pending.hold = pending.handle.Duplicate();
}

// Writes the whole stream, from its start, to the pending file and, when
// md5 is given, takes the digest on the way. Returns the bytes written.
std::int64_t WritePending(storage::TStream& Stream, TPendingFile& pending, storage::TMd5* md5) {
  platform::TFileHandle& file = pending.handle;
  std::uint8_t* buffer = CopyBuffer();
  const bool flush = State().FFlushWrites.load(std::memory_order_relaxed);
  std::int64_t written = 0;
  Stream.SetPosition(0);
  for (;;) {
    std::size_t n = Stream.Read(buffer, storage::kCopyBufferSize);
    if (n == 0) break;
    file.Write(buffer, n);
    // The disk writes this piece while the digest is taken.
    if (flush) file.StartWriteBack(written, static_cast<std::int64_t>(n));
    if (md5) md5->Update(buffer, n);
    written += static_cast<std::int64_t>(n);
  }
  if (flush) file.Flush();
  // A named file is closed now, so that a late write error still counts.
  if (!pending.tempPath.empty()) file.Close();
  return written;
}

// Gives the pending file the name path without replacing anything: 0,
// platform::kErrorNameTaken when the name is taken, or the system's error.
int NamePending(TPendingFile& pending, const std::string& path) {
  if (pending.tempPath.empty()) return platform::TryLinkUnnamedFile(pending.handle, path);
  int err = platform::TryMoveFileNoReplace(pending.tempPath, path);
  if (err == 0) pending.tempPath.clear();
  return err;
}

// The new name is on the disk before the save returns (when wanted);
// a folder that cannot be flushed raises the system's error.
void FlushFolderIfWanted(const std::string& folder) {
  auto& s = State();
  if (!s.FFlushWrites.load(std::memory_order_relaxed)) return;
  if (int err = s.FlushFolder()(Trimmed(folder)); err != 0) platform::RaiseOSError(err);
}

}  // namespace

// ---------------------------------------------------------------- TTempFileStream

TTempFileStream::TTempFileStream(const std::string& FileName)
    : storage::TFileStream(FileName, platform::TFileOpenMode::CreateAlways), FDeleteOnFree(true) {}

TTempFileStream::TTempFileStream(const std::string& FileName, platform::TFileHandle Handle)
    : storage::TFileStream(FileName, std::move(Handle)), FDeleteOnFree(true) {
  FHold = FHandle.Duplicate();
}

TTempFileStream::~TTempFileStream() {
  try {
    FHandle.Close();
  } catch (...) {
  }
  if (FDeleteOnFree) {
    std::error_code ec;
    fs::remove(PathFromUtf8(FFileName), ec);
  }
}

void TTempFileStream::Save(const std::string& NewFileName) {
  FHandle.Close();
  platform::MoveFileNoReplace(FFileName, NewFileName);
  FDeleteOnFree = false;
  FHold = platform::TFileHandle();
}

// ---------------------------------------------------------------- TStorageNotifyHook

TStorageNotifyHook TLocalStorage::OnStorageNotify;

TStorageNotifyHook& TStorageNotifyHook::operator=(TStorageNotifyEvent Handler) {
  auto& s = State();
  std::lock_guard lock(s.Mu);
  s.FOnStorageNotify = std::move(Handler);
  return *this;
}

TStorageNotifyHook::operator bool() const {
  auto& s = State();
  std::lock_guard lock(s.Mu);
  return static_cast<bool>(s.FOnStorageNotify);
}

// ---------------------------------------------------------------- set-up

void TLocalStorage::Initialize(const std::string& ARoot, std::int64_t AQuota, bool AVolVolTransRun,
                               const std::string& ARootOld) {
  auto& s = State();
  std::string folder = storage::StorageFolderForRoot(ARoot, true);
  {
    std::lock_guard lock(s.Mu);
    if (folder == s.FRootPath) return;
    s.FRoot = ARoot;
    s.FRootPath = folder;
  }
  // A folder that is not a full path of this system (a Windows drive on
  // Linux) cannot be created: it would land in the current folder.
  if (!PathFromUtf8(folder).is_absolute() || !ForceFolder(folder))
    throw ELocalStorageException(kInitFailed + platform::VolumeRoot(folder));
  // Temporary files of a save that was killed are counted nowhere and would
  // stay for ever.
  platform::RemoveAbandonedTempFiles(folder + "Temp", "Tmp");
  s.FQuota.store(AQuota);
  s.FVolTransRun.store(AVolVolTransRun);
  if (AVolVolTransRun) {
    std::string old = storage::StorageFolderForRoot(ARootOld, false);
    std::lock_guard lock(s.Mu);
    s.FRootOldPath = old;
  }
  if (CheckReady(true)) StartServiceThread();
}

bool TLocalStorage::CheckReady(bool Silent) {
  std::string root = State().RootPath();
  bool ready = PathFromUtf8(root).is_absolute() && DirectoryExists(root);
  if (!ready && !Silent) throw ELocalStorageException(kNotReady);
  return ready;
}

std::string TLocalStorage::GetCurrentRoot() {
  auto& s = State();
  std::lock_guard lock(s.Mu);
  return s.FRoot;
}

std::int64_t TLocalStorage::GetCurrentSize() {
  ReloadCurrentSize();
  return State().FCurrentSize.load();
}

void TLocalStorage::SetQuota(std::int64_t Value) { State().FQuota.store(Value); }

void TLocalStorage::SetWarningSpace(std::int64_t Value) { State().FWarningSpace.store(Value); }

void TLocalStorage::SetServiceInterval(std::chrono::milliseconds Interval) {
  State().FServiceIntervalMs.store(Interval.count());
}

void TLocalStorage::SetFlushWrites(bool Value) { State().FFlushWrites.store(Value); }

// ---------------------------------------------------------------- paths

std::string TLocalStorage::FileFolder(const std::string& FileID) {
  return State().RootPath() + FileID.substr(0, 2) + "/";
}

std::string TLocalStorage::OldFileFolder(const std::string& FileID) {
  return State().RootOldPath() + FileID.substr(0, 2) + "/";
}

std::string TLocalStorage::SubFileName(const std::string& FileID, const std::string& Sub) {
  std::string bare = storage::BareSubName(Sub);
  if (bare.empty()) throw ELocalStorageException(kBadSubName);
  return FileFolder(FileID) + FileID + "." + bare;
}

bool TLocalStorage::HasFreeSpace(std::int64_t Size) {
  auto& s = State();
  std::int64_t quota = s.FQuota.load();
  if (quota == 0) return true;
  return s.FCurrentSize.load() + Size < quota;
}

void TLocalStorage::AddCurrentSize(std::int64_t Delta) { State().FCurrentSize.fetch_add(Delta); }

// ---------------------------------------------------------------- temporary files

std::unique_ptr<TTempFileStream> TLocalStorage::CreateTmpStream() {
  CheckReady(false);
  std::string folder = State().RootPath() + "Temp/";
  if (!ForceFolder(folder)) throw ELocalStorageException(kNoTempFile);
  std::string name;
  platform::TFileHandle file = platform::CreateTempFile(folder, "Tmp", name);
  try {
    return std::make_unique<TTempFileStream>(name, std::move(file));
  } catch (...) {
    std::error_code ec;
    fs::remove(PathFromUtf8(name), ec);
    throw;
  }
}

// ---------------------------------------------------------------- saving

std::string TLocalStorage::Save(storage::TStream& Stream) {
  CheckReady(false);
  const std::string root = State().RootPath();
  std::int64_t size = Stream.Size();
  if (!HasFreeSpace(size)) throw ELocalStorageException(kNoFreeSpace);

  // The digest is taken while the content is written, so the source is read
  // once; the finished file then gets its name in one step.
  TPendingFile pending;
  OpenPending(pending, root, true);
  storage::TMd5 md5;
  std::int64_t written = WritePending(Stream, pending, &md5);
  const std::string digest = md5.HexUpper();

  const std::string folder = root + digest.substr(0, 2) + "/";
  std::string name = digest;
  // Naming never replaces, so a name taken by an earlier file (or by another
  // saver at the same moment) moves on to the next number.
  for (int n = 1;;) {
    int err = NamePending(pending, folder + name);
    if (err == platform::kErrorNotFound) {
      if (!ForceFolder(folder)) throw ELocalStorageException(kNoFolder);
      err = NamePending(pending, folder + name);
    }
    if (err == 0) break;
    if (err != platform::kErrorNameTaken) platform::RaiseOSError(err);
    ++n;
    name = digest + "_" + std::to_string(n);
  }
  pending.handle.Close();
  AddCurrentSize(written);
  FlushFolderIfWanted(folder);
  if (!FileExists(folder + name)) throw ELocalStorageException("FileExists :" + folder + name);
  return name;
}

std::string TLocalStorage::Save(const storage::TBytes& Data) {
  storage::TMemoryViewStream stream(Data.data(), Data.size());
  return Save(stream);
}

std::string TLocalStorage::Save(const std::filesystem::path& FilePath) {
  storage::TFileStream stream(Utf8FromPath(FilePath), platform::TFileOpenMode::Read);
  return Save(stream);
}

void TLocalStorage::SaveSub(const std::string& FileID, const std::string& Sub,
                            storage::TStream& Stream) {
  CheckReady(false);
  if (!FileID.empty()) CheckFileId(FileID);
  if (!Exists(FileID)) throw ELocalStorageException(kFileNotFound);
  std::int64_t size = Stream.Size();
  if (!HasFreeSpace(size)) throw ELocalStorageException(kNoFreeSpace);
  const std::string path = SubFileName(FileID, Sub);
  // Written under a temporary name and renamed over an older sub-file.
  TPendingFile pending;
  OpenPending(pending, State().RootPath(), false);
  std::int64_t written = WritePending(Stream, pending, nullptr);
  if (int err = platform::TryReplaceFile(pending.tempPath, path); err != 0)
    platform::RaiseOSError(err);
  pending.tempPath.clear();
  // An overwritten sub-file's old size stays counted until the next recount.
  AddCurrentSize(written);
  FlushFolderIfWanted(FileFolder(FileID));
}

void TLocalStorage::SaveSub(const std::string& FileID, const std::string& Sub,
                            const storage::TBytes& Data) {
  storage::TMemoryViewStream stream(Data.data(), Data.size());
  SaveSub(FileID, Sub, stream);
}

// ---------------------------------------------------------------- existence

bool TLocalStorage::Exists(const std::string& FileID) {
  std::string name;
  return Exists(FileID, name);
}

bool TLocalStorage::Exists(const std::string& FileID, std::string& FileName) {
  bool found = ExistsFileName(FileID, FileName);
  if (!found) FileName.clear();
  return found;
}

bool TLocalStorage::ExistsFileName(const std::string& FileID, std::string& FileName) {
  CheckReady(false);
  FileName.clear();
  // An identifier that could name a path outside the storage is not stored.
  if (!storage::IsSafeFileId(FileID)) return false;
  FileName = FileFolder(FileID) + FileID;
  return FileExists(FileName);
}

bool TLocalStorage::ExistsSub(const std::string& FileID, const std::string& Sub) {
  std::string name;
  return ExistsSub(FileID, Sub, name);
}

bool TLocalStorage::ExistsSub(const std::string& FileID, const std::string& Sub,
                              std::string& FileName) {
  CheckReady(false);
  FileName.clear();
  std::string path = SubFileName(FileID, Sub);
  if (!storage::IsSafeFileId(FileID)) return false;
  if (!FileExists(path)) return false;
  FileName = path;
  return true;
}

// ---------------------------------------------------------------- loading

std::unique_ptr<storage::TStream> TLocalStorage::Load(const std::string& FileID) {
  if (FileID.empty()) throw ELocalStorageException(kFileNotFound);
  CheckReady(false);
  CheckFileId(FileID);
  std::string path = FileFolder(FileID) + FileID;
  // During a volume transfer a file not yet on the new volume is read from
  // the old one.
  if (State().FVolTransRun.load() && !FileExists(path)) path = OldFileFolder(FileID) + FileID;
  return std::make_unique<storage::TFileStream>(path, platform::TFileOpenMode::Read);
}

bool TLocalStorage::Load(const std::string& FileID, storage::TStream& Stream) {
  std::unique_ptr<storage::TStream> file = Load(FileID);
  std::uint8_t* buffer = CopyBuffer();
  for (;;) {
    std::size_t n = file->Read(buffer, storage::kCopyBufferSize);
    if (n == 0) break;
    Stream.Write(buffer, n);
  }
  return true;
}

namespace {

void ReadAll(storage::TStream& file, storage::TBytes& Data) {
  std::int64_t size = file.Size();
  Data.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < Data.size()) {
    std::size_t n = file.Read(Data.data() + got, Data.size() - got);
    if (n == 0) break;
    got += n;
  }
  Data.resize(got);
}

}  // namespace

bool TLocalStorage::Load(const std::string& FileID, storage::TBytes& Data) {
  ReadAll(*Load(FileID), Data);
  return true;
}

std::unique_ptr<storage::TStream> TLocalStorage::LoadSub(const std::string& FileID,
                                                         const std::string& Sub) {
  if (FileID.empty()) throw ELocalStorageException(kFileNotFound);
  CheckReady(false);
  CheckFileId(FileID);
  return std::make_unique<storage::TFileStream>(SubFileName(FileID, Sub),
                                                platform::TFileOpenMode::Read);
}

bool TLocalStorage::LoadSub(const std::string& FileID, const std::string& Sub,
                            storage::TBytes& Data) {
  ReadAll(*LoadSub(FileID, Sub), Data);
  return true;
}

// ---------------------------------------------------------------- deletion

bool TLocalStorage::Delete(const std::string& FileID) {
  CheckFileId(FileID);
  // Before Initialize there is no storage folder, and nothing to delete.
  if (State().RootPath().empty()) return false;
  const std::string folder = FileFolder(FileID);
  const std::string subPrefix = FileID + ".";
  bool deleted = false;
  std::error_code ec;
  std::vector<std::pair<fs::path, std::uintmax_t>> subs;
  // The file itself first, then its sub-files.
  {
    const fs::path path = PathFromUtf8(folder + FileID);
    auto st = fs::symlink_status(path, ec);
    if (!ec && fs::exists(st) && !fs::is_directory(st)) {
      std::uintmax_t size = fs::is_regular_file(st) ? fs::file_size(path, ec) : 0;
      if (ec) size = 0;
      if (fs::remove(path, ec) && !ec) {
        AddCurrentSize(-static_cast<std::int64_t>(size));
        deleted = true;
      }
    }
  }
  for (fs::directory_iterator it(PathFromUtf8(Trimmed(folder)), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = Utf8FromPath(it->path().filename());
    if (name.compare(0, subPrefix.size(), subPrefix) != 0) continue;
    std::error_code e2;
    if (it->is_directory(e2)) continue;
    std::uintmax_t size = it->is_regular_file(e2) ? it->file_size(e2) : 0;
    if (e2) size = 0;
    subs.emplace_back(it->path(), size);
  }
  for (auto& [path, size] : subs) {
    std::error_code e2;
    if (fs::remove(path, e2) && !e2) AddCurrentSize(-static_cast<std::int64_t>(size));
  }
  return deleted;
}
