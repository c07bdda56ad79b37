#include "platform/TempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/NativeFile.h"

namespace platform {
namespace {

int Fd(const TFileHandle& file) { return static_cast<int>(TNativeFile::Get(file)); }

std::uint32_t NextNumber() {
  // Starts at a value that differs between processes and runs, then counts,
  // so that a folder full of earlier names is passed quickly.
  static std::atomic<std::uint32_t> counter{
      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                 (static_cast<std::uint64_t>(::getpid()) << 16))};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

std::string NameFor(const std::string& folder, const std::string& prefix, std::uint32_t n) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(n));
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + prefix + hex + ".tmp";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when fd still has the name path (a clean-up may have removed it).
bool StillNamed(int fd, const std::string& path) {
  struct stat open_st {
  }, named_st{};
  return ::fstat(fd, &open_st) == 0 && ::lstat(path.c_str(), &named_st) == 0 &&
         SameFile(open_st, named_st);
}

bool IsTempName(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() + 4 || name.size() > prefix.size() + 4 + 8 ||
      name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - 4, 4, ".tmp") != 0) {
    return false;
  }
  const std::size_t digits = name.size() - prefix.size() - 4;
  for (std::size_t i = prefix.size(); i < prefix.size() + digits; ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

TFileHandle CreateTempFile(const std::string& folder, const std::string& prefix,
                           std::string& path) {
  constexpr int kAttempts = 65536;
  for (int i = 0; i < kAttempts; ++i) {
    std::string candidate = NameFor(folder, prefix, NextNumber());
    try {
      TFileHandle h = TFileHandle::Open(candidate, TFileOpenMode::CreateNew);
      // The hold is a lock on the open file. A clean-up in another process
      // may have locked and removed the new file before the lock was taken;
      // then the lock fails or the name is gone, and another name is tried.
      if (::flock(Fd(h), LOCK_EX | LOCK_NB) != 0 || !StillNamed(Fd(h), candidate)) continue;
      path = candidate;
      return h;
    } catch (const EFCreateError& e) {
      if (e.Code() != EEXIST) RaiseOSError(e.Code());
    }
  }
  RaiseOSError(EEXIST);
}

int RemoveAbandonedTempFiles(const std::string& folder, const std::string& prefix) noexcept {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!IsTempName(name, prefix)) continue;
    const std::string path = base + name;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Removed under the lock, and only while the name is still this file: a
    // holder that let go has just moved it to its final name.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(fd, path) && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

TFileHandle CreateUnnamedFile(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return TNativeFile::Adopt(fd);
  int err = errno;
  // Kernels without unnamed files see a folder opened for writing (EISDIR);
  // file systems without them answer EOPNOTSUPP.
  if (err == EISDIR || err == EOPNOTSUPP || err == EINVAL) return TFileHandle();
  RaiseOSError(err);
}

int TryLinkUnnamedFile(const TFileHandle& file, const std::string& path) noexcept {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", Fd(file));
  if (::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int err = errno;
  if (err != ENOENT) return err;
  // Either the target's folder is missing or /proc is not there; in the
  // second case a privileged process can still link the descriptor itself.
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0) return ENOENT;
  if (::linkat(Fd(file), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

std::string CreateTempFileName(const std::string& folder, const std::string& prefix) {
  std::string path;
  CreateTempFile(folder, prefix, path).Close();
  return path;
}

}  // namespace platform
