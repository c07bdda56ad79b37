// TLocalStorage: the process-wide store of files named by the MD5 digest of
// their content.
//
// Layout under the storage folder ("<base>/LocalStorage/"): a folder per
// first two identifier characters, in it each file under its identifier
// (32 upper-case hexadecimal digits, "_2", "_3" ... for repeated content) and
// its sub-files under identifier + "." + sub name; a Temp folder for
// temporary files.
//
// What the calls promise:
// - A stored file appears under its identifier only complete. Its content
//   goes to a file without a name on the storage's file system while the
//   digest is taken, and the finished file gets its name in one step that
//   never replaces (where the file system has no unnamed files: a named
//   temporary file in Temp, moved into place the same way). A sub-file is
//   written under a temporary name and renamed over the old one. So an
//   interrupted save leaves nothing under a valid identifier. By default the
//   content and then the name are put on the disk before Save returns
//   (SetFlushWrites), so a power cut cannot leave an empty file behind
//   either; a folder that cannot be flushed fails the save with the
//   platform's EOSError (the file is stored and counted, its name may not
//   survive a power cut).
// - Identifiers and sub names never lead out of the storage folder: an
//   identifier with separators, a colon, wildcards or a leading dot is
//   refused ("Bad file ID: ..."; the existence checks answer false, as such
//   a file cannot be stored), a sub name loses its folder and extension and
//   is refused when nothing usable remains ("Bad file sub name").
// - Failures raise ELocalStorageException with the operations' texts, the
//   platform's EOSError (a temporary name or move refused by the system) or
//   EFOpenError (a file to load missing or unreadable, naming the path).
//   Nothing is logged by the storage itself.
// - Initialize deletes the temporary files that a process killed in the
//   middle of a save (or holding a CreateTmpStream) left in Temp: files
//   named like ours that no live stream or save holds. Files of a save
//   running in another process, and anything else in Temp, stay.
// - Initialize starts a lowest-priority service thread that recounts the
//   stored bytes and checks free space at once and then every two hours
//   (SetServiceInterval), giving its notices through OnStorageNotify between
//   08:00 and 20:59 at most once per 24 hours each. Finalize stops it and
//   returns when it has ended.
//
// Ownership: streams handed out (Load, LoadSub, CreateTmpStream) belong to
// the caller. Streams handed in are only read (from their start) or written.
//
// Thread-safety: saves, loads, existence checks and deletions may run on any
// thread, also beside the service thread; the byte total is changed
// atomically (additions made during a recount are lost until the next one).
// Initialize, SetQuota, SetWarningSpace, Finalize and the Set... switches are
// called from one thread while no other storage operation runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/Exception.h"
#include "storage/Stream.h"

OXBRIN_DECLARE_EXCEPTION(ELocalStorageException, Exception);

// A file in the storage's Temp folder that is deleted when the stream is
// destroyed, unless Save() moved it to its final name first.
class TTempFileStream : public storage::TFileStream {
 public:
  // Creates FileName anew (empty; an existing file of that name is emptied).
  explicit TTempFileStream(const std::string& FileName);
  // Over a temporary file that platform::CreateTempFile made and holds: the
  // stream keeps it held until it is moved to its final name or deleted, so
  // a storage initialised meanwhile (in any process) leaves it alone.
  TTempFileStream(const std::string& FileName, platform::TFileHandle Handle);
  ~TTempFileStream() override;

  // Closes the file and moves it to NewFileName (a full path; fails when that
  // name exists, also across file systems). On failure raises the platform's
  // EOSError and the file is still deleted when the stream is destroyed.
  // Afterwards the stream holds no open file.
  void Save(const std::string& NewFileName);

 private:
  bool FDeleteOnFree;
  platform::TFileHandle FHold;
};

using TStorageNotifyEvent = std::function<void(const std::string& Text)>;

// The host's notice handler slot: assign a handler (or nullptr to remove
// it); the service thread calls it. Safe to assign while the thread runs.
class TStorageNotifyHook {
 public:
  constexpr TStorageNotifyHook() = default;
  TStorageNotifyHook& operator=(TStorageNotifyEvent Handler);
  explicit operator bool() const;
};

class TLocalStorage {
 public:
  TLocalStorage() = delete;

  static void Initialize(const std::string& ARoot, std::int64_t AQuota, bool AVolVolTransRun,
                         const std::string& ARootOld);
  static void Finalize();
  static bool CheckReady(bool Silent);
  static std::string GetCurrentRoot();
  static std::int64_t GetCurrentSize();
  static void SetQuota(std::int64_t Value);
  static void SetWarningSpace(std::int64_t Value);

  static std::unique_ptr<TTempFileStream> CreateTmpStream();

  static std::string Save(storage::TStream& Stream);
  static std::string Save(const storage::TBytes& Data);
  // An existing file, named by a path. Bytes held in a std::string (as the
  // database hands out blobs) are no path: the plain string forms are
  // deleted so that such a call does not compile; say TBytes or a path.
  static std::string Save(const std::filesystem::path& FilePath);
  static std::string Save(const std::string&) = delete;
  static std::string Save(const char*) = delete;
  static void SaveSub(const std::string& FileID, const std::string& Sub, storage::TStream& Stream);
  static void SaveSub(const std::string& FileID, const std::string& Sub,
                      const storage::TBytes& Data);

  static bool Exists(const std::string& FileID);
  static bool Exists(const std::string& FileID, std::string& FileName);
  static bool ExistsFileName(const std::string& FileID, std::string& FileName);
  static bool ExistsSub(const std::string& FileID, const std::string& Sub);
  static bool ExistsSub(const std::string& FileID, const std::string& Sub, std::string& FileName);

  static std::unique_ptr<storage::TStream> Load(const std::string& FileID);
  static bool Load(const std::string& FileID, storage::TStream& Stream);
  static bool Load(const std::string& FileID, storage::TBytes& Data);
  static std::unique_ptr<storage::TStream> LoadSub(const std::string& FileID,
                                                   const std::string& Sub);
  static bool LoadSub(const std::string& FileID, const std::string& Sub, storage::TBytes& Data);

  static bool Delete(const std::string& FileID);

  // The host's notice handler; none at start.
  static TStorageNotifyHook OnStorageNotify;

  // The service thread's pause between passes; 2 hours by default. Takes
  // effect from the thread's next wait.
  static void SetServiceInterval(std::chrono::milliseconds Interval);
  // Whether a stored file's content is put on the disk before it appears
  // under its name; true by default.
  static void SetFlushWrites(bool Value);

 private:
  friend struct LocalStorageTestPeer;

  static std::string FileFolder(const std::string& FileID);
  static std::string OldFileFolder(const std::string& FileID);
  static std::string SubFileName(const std::string& FileID, const std::string& Sub);
  static bool HasFreeSpace(std::int64_t Size);
  static void AddCurrentSize(std::int64_t Delta);
  static void ReloadCurrentSize();
  static void StartServiceThread();
  static void CheckFreeSpace();
  static bool NotifyUser(const std::string& Text);
};
