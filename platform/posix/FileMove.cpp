#include "platform/FileMove.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/FileHandle.h"
#include "platform/TempFile.h"

namespace platform {
namespace {

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Same file system: rename without replacing. Falls back to link + unlink
// where the file system does not know the no-replace flag, and to a checked
// rename where it has no hard links either.
int MoveSameVolume(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  err = errno;
  if (err == EEXIST || err == EXDEV || err == ENOENT) return err;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int CopyAcrossVolumes(const std::string& from, const std::string& to) {
  std::string temp;
  try {
    TFileHandle src = TFileHandle::Open(from, TFileOpenMode::Read);
    TFileHandle dst = CreateTempFile(FolderOf(to), "Tmp", temp);
    std::vector<char> buffer(1 << 20);
    for (;;) {
      std::size_t n = src.Read(buffer.data(), buffer.size());
      if (n == 0) break;
      dst.Write(buffer.data(), n);
    }
    dst.Close();
  } catch (const EOSError& e) {
    if (!temp.empty()) ::unlink(temp.c_str());
    return e.Code();
  } catch (...) {
    if (!temp.empty()) ::unlink(temp.c_str());
    return EIO;
  }
  if (int err = MoveSameVolume(temp, to); err != 0) {
    ::unlink(temp.c_str());
    return err;
  }
  // The target is complete; a source that cannot be removed stays behind.
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

int TryMoveFileNoReplace(const std::string& from, const std::string& to) noexcept {
  int err = MoveSameVolume(from, to);
  if (err == EXDEV) err = CopyAcrossVolumes(from, to);
  return err;
}

void MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (int err = TryMoveFileNoReplace(from, to); err != 0) RaiseOSError(err);
}

int TryFlushFolder(const std::string& folder) noexcept {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

}  // namespace platform
