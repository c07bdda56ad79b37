/*
 * Write checks on POSIX: whether a file could be written, and an exclusive flock on a folder held
 * for the object's lifetime.
 */
#include "platform/FileWriteAccess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool MayWriteFile(const std::string& path) {
  struct stat st {};
  // A path that does not exist counts as writable, since it can be created.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (::stat(path.c_str(), &st) != 0) {
    return errno == ENOENT && S_ISLNK(st.st_mode);  // a link to a file still to be made
  }
  // Only a regular file with a write bit gets the final test: actually opening it for writing.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TFolderWriteLock::TFolderWriteLock(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Waits until no other holder has the lock, repeating after signals.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  handle_ = fd;
}

TFolderWriteLock::~TFolderWriteLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // releases the flock
}

}  // namespace platform
