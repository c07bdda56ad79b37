/*
 * POSIX side of TFileHandle: the native value is a close-on-exec file descriptor. Each method
 * raises an OS error for a closed handle (EBADF) or a failed call, and repeats calls cut short by
 * a signal. Close marks the handle closed before closing; Duplicate gives a second descriptor on
 * the same open file.
 */
#include "platform/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/NativeFile.h"

namespace platform {
namespace {

// The native value holds the descriptor widened to intptr_t.
int Fd(std::intptr_t native) { return static_cast<int>(native); }

}  // namespace

void TNativeFile::Release(std::intptr_t native) noexcept { ::close(Fd(native)); }

TFileHandle TFileHandle::Open(const std::string& path, TFileOpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case TFileOpenMode::Read:
      flags |= O_RDONLY;
      break;
    case TFileOpenMode::CreateNew:
      // O_EXCL makes CreateNew fail with EEXIST when the path exists; CreateAlways empties an
      // existing file.
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
    case TFileOpenMode::CreateAlways:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  int fd;
  do {
    // 0666 is narrowed by the process umask.
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    // Read failures raise EFOpenError and create failures EFCreateError, both carrying errno.
    if (mode == TFileOpenMode::Read)
      throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(err), err);
    throw EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(err), err);
  }
  // A folder opens for reading on Linux; as a file it is not there.
  if (mode == TFileOpenMode::Read) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(EISDIR), EISDIR);
    }
  }
  return TFileHandle(fd);
}

std::size_t TFileHandle::Read(void* buffer, std::size_t count) {
  if (native_ < 0) RaiseOSError(EBADF);
  for (;;) {
    // One read call: a short count is returned as it is, and 0 means end of file.
    ssize_t n = ::read(Fd(native_), buffer, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) RaiseOSError(errno);
  }
}

void TFileHandle::Write(const void* buffer, std::size_t count) {
  if (native_ < 0) RaiseOSError(EBADF);
  auto* p = static_cast<const char*>(buffer);
  // write may take fewer bytes than asked, so this loops; a result of 0 is raised as EIO rather
  // than looping again.
  while (count > 0) {
    ssize_t n = ::write(Fd(native_), p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(errno);
    }
    if (n == 0) RaiseOSError(EIO);
    p += n;
    count -= static_cast<std::size_t>(n);
  }
}

std::int64_t TFileHandle::Seek(std::int64_t offset, TFileSeekOrigin origin) {
  if (native_ < 0) RaiseOSError(EBADF);
  int whence = origin == TFileSeekOrigin::Begin     ? SEEK_SET
               : origin == TFileSeekOrigin::Current ? SEEK_CUR
                                                    : SEEK_END;
  // Returns the new offset from the start; Seek(0, End) gives the size.
  off_t pos = ::lseek(Fd(native_), static_cast<off_t>(offset), whence);
  if (pos < 0) RaiseOSError(errno);
  return static_cast<std::int64_t>(pos);
}

std::int64_t TFileHandle::Size() const {
  if (native_ < 0) RaiseOSError(EBADF);
  struct stat st {};
  if (::fstat(Fd(native_), &st) != 0) RaiseOSError(errno);
  return static_cast<std::int64_t>(st.st_size);
}

void TFileHandle::Flush() {
  if (native_ < 0) RaiseOSError(EBADF);
  // Data, and only the metadata needed to read it back, reach the disk.
  while (::fdatasync(Fd(native_)) != 0) {
    if (errno != EINTR) RaiseOSError(errno);
  }
}

void TFileHandle::StartWriteBack(std::int64_t offset, std::int64_t count) noexcept {
  // Only starts write-back, without waiting, and ignores failure; a count of 0 means through the
  // end of the file.
  if (native_ >= 0) ::sync_file_range(Fd(native_), offset, count, SYNC_FILE_RANGE_WRITE);
}

void TFileHandle::Close() {
  if (native_ < 0) return;
  // native_ is kClosed before close runs, so a raised error still leaves the handle closed and a
  // second Close returns at once.
  int fd = Fd(std::exchange(native_, kClosed));
  // After close() fails the descriptor is gone all the same; never retry.
  if (::close(fd) != 0 && errno != EINTR) RaiseOSError(errno);
}

TFileHandle TFileHandle::Duplicate() const {
  // The new descriptor shares the file offset with this one.
  int fd = ::fcntl(Fd(native_), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) RaiseOSError(errno);
  return TFileHandle(fd);
}

}  // namespace platform
