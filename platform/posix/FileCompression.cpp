/*
 * Reads and changes a file's compression attribute through the Linux FS_IOC_GETFLAGS and
 * FS_IOC_SETFLAGS ioctls, opening the file read-only for each call and closing it by scope.
 */
#include "platform/FileCompression.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {

// Owns one descriptor, so every early return below closes it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<int> Flags(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return std::nullopt;
  return flags;
}

}  // namespace

std::optional<bool> GetFileCompression(const std::string& path) {
  // O_NONBLOCK keeps opening a FIFO or device from waiting.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  auto flags = Flags(fd.get());
  if (!flags) return std::nullopt;
  // nullopt when the file cannot be opened or its file system has no flags.
  return (*flags & FS_COMPR_FL) != 0;
}

bool SetFileCompression(const std::string& path, bool compress) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  auto flags = Flags(fd.get());
  if (!flags) return false;  // no such flag on this file system
  bool now = (*flags & FS_COMPR_FL) != 0;
  // Already as wanted gives false, so true always means the flag was changed.
  if (now == compress) return false;
  // Only FS_COMPR_FL changes; every other flag is written back as read.
  int wanted = compress ? (*flags | FS_COMPR_FL) : (*flags & ~FS_COMPR_FL);
  if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &wanted) != 0) return false;
  // Some file systems accept the call but keep no flag: read it back.
  auto after = Flags(fd.get());
  return after && ((*after & FS_COMPR_FL) != 0) == compress;
}

}  // namespace platform
