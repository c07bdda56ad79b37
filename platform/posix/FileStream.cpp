/*
 * POSIX side of TFileStream: a write-only, appending descriptor that holds an exclusive flock, so
 * a second opener of the same file fails at open. Tail reads the last bytes through a separate
 * read-only descriptor; Write counts every byte written into written_. ForceDirectories creates a
 * folder with its parents.
 */
#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/NativeFile.h"

namespace platform {
namespace {

int Fd(const TFileHandle& file) { return static_cast<int>(TNativeFile::Get(file)); }

// Opens path with flags and takes the write lock; -1 and errno on failure.
int OpenLocked(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  // LOCK_NB fails at once on a locked file; that EWOULDBLOCK is reported as EACCES.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int code = errno == EWOULDBLOCK ? EACCES : errno;
    ::close(fd);
    // Restored after close, which may change errno.
    errno = code;
    return -1;
  }
  return fd;
}

}  // namespace

TFileStream TFileStream::OpenForAppend(const std::string& path) {
  // No O_CREAT: a missing file fails with ENOENT.
  int fd = OpenLocked(path, O_WRONLY | O_APPEND);
  if (fd < 0) {
    int code = errno;
    throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(code), code);
  }
  return TFileStream(TNativeFile::Adopt(fd), path);
}

TFileStream TFileStream::Create(const std::string& path) {
  // O_EXCL: an existing file fails with EEXIST.
  int fd = OpenLocked(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND);
  if (fd < 0) {
    int code = errno;
    throw EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(code), code);
  }
  return TFileStream(TNativeFile::Adopt(fd), path);
}

std::string TFileStream::Tail(std::size_t count) const {
  const std::uint64_t size = Size();
  // A count beyond the size gives the whole file; size 100 and count 30 read bytes 70 to 99.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, count));
  if (n == 0) return {};
  // The stream only writes; the same file is opened once more for reading.
  const std::string self = "/proc/self/fd/" + std::to_string(Fd(file_));
  // Reopening through /proc/self/fd gives a new descriptor with read access, separate from the
  // write-only one.
  int rfd = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (rfd < 0) RaiseOSError(errno);
  std::string bytes(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    // pread uses no shared offset, so the stream's appends are not disturbed.
    ssize_t r = ::pread(rfd, bytes.data() + got, n - got, static_cast<off_t>(size - n + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      int code = errno;
      ::close(rfd);
      RaiseOSError(code);
    }
    // A file that shrank meanwhile ends the loop; the result keeps only the bytes read.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(rfd);
  bytes.resize(got);
  return bytes;
}

void TFileStream::Write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(Fd(file_), p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int code = n < 0 ? errno : EIO;
      // Bytes written before the failure stay counted in written_.
      throw EWriteError("Stream write error: " + SystemErrorText(code), code);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
}

bool ForceDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // True when a folder is there afterwards, also when it already existed; creation errors are not
  // reported.
  return std::filesystem::is_directory(path, ec);
}

}  // namespace platform
