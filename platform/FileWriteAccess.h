// FileWriteAccess: whether a file may be written, and a lock among
// processes for one read-modify-write of a file in a folder.
//
// - MayWriteFile: false for a name the file system cannot resolve (a link
//   loop, a name too long), something other than a regular file, a file
//   without any write permission (read-only, even for an administrator or
//   root), and a file the system will not open for writing (immutable, a
//   read-only mount, no permission, another program denying writers). True
//   for a missing file: a write creates it.
// - TFolderWriteLock: held while it lives; one holder per folder among all
//   processes (an exclusive flock on the folder here, a named mutex of the
//   folder's full path on Windows); released also when its process dies.
//   Without the folder nothing is locked (the write fails anyway).
//
// Thread-safety: any thread; a lock object belongs to the thread that made
// it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

bool MayWriteFile(const std::string& path);

class TFolderWriteLock {
 public:
  explicit TFolderWriteLock(const std::string& folder);
  ~TFolderWriteLock();
  TFolderWriteLock(const TFolderWriteLock&) = delete;
  TFolderWriteLock& operator=(const TFolderWriteLock&) = delete;

 private:
  std::intptr_t handle_ = -1;  // the system's handle of the lock
};

}  // namespace platform
