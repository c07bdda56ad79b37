#include "platform/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

int WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Rewrites an existing file in place: its owner and mode stay whatever they
// are. Used when a replacement could not be given the file's owner.
int RewriteInPlace(const std::string& target, const std::string& bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  int err = WriteAll(fd, bytes);
  if (err == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

int TryReplaceFile(const std::string& from, const std::string& to) noexcept {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int TryReplaceFileContents(const std::string& target, const std::string& bytes) noexcept {
  try {
    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    std::string tmp = target + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return errno;
    int err = WriteAll(fd, bytes);
    bool owner_kept = true;
    if (err == 0 && existed) {
      if (::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
      owner_kept = ::fchown(fd, st.st_uid, st.st_gid) == 0;
    } else if (err == 0 && ::fchmod(fd, 0644) != 0) {
      err = errno;
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && !owner_kept) {
      // Someone else's file we may write but not give away: write it in place.
      ::unlink(tmp.c_str());
      return RewriteInPlace(target, bytes);
    }
    if (err == 0) err = TryReplaceFile(tmp, target);
    if (err != 0) ::unlink(tmp.c_str());
    return err;
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace platform
