// TFileHandle over the C runtime's descriptors, which wrap Windows file
// handles: the same error numbers as on every system, and the handle for the
// Win32 calls when one is needed (_get_osfhandle).
#include "platform/FileHandle.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/win32/ErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {

std::string SystemErrorText(int code) { return std::strerror(code); }

void RaiseOSError(int code) { throw EOSError(SystemErrorText(code), code); }

TFileHandle::~TFileHandle() {
  if (fd_ >= 0) ::_close(fd_);
}

TFileHandle::TFileHandle(TFileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TFileHandle TFileHandle::Open(const std::string& path, TFileOpenMode mode) {
  int flags = _O_BINARY | _O_NOINHERIT;
  switch (mode) {
    case TFileOpenMode::Read:
      flags |= _O_RDONLY;
      break;
    case TFileOpenMode::CreateNew:
      flags |= _O_RDWR | _O_CREAT | _O_EXCL;
      break;
    case TFileOpenMode::CreateAlways:
      flags |= _O_RDWR | _O_CREAT | _O_TRUNC;
      break;
  }
  int fd = -1;
  const errno_t err =
      ::_wsopen_s(&fd, win32::Widen(path).c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (err != 0 || fd < 0) {
    if (mode == TFileOpenMode::Read)
      throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(err), err);
    throw EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(err), err);
  }
  return TFileHandle(fd);
}

std::size_t TFileHandle::Read(void* buffer, std::size_t count) {
  if (fd_ < 0) RaiseOSError(EBADF);
  const unsigned chunk =
      static_cast<unsigned>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
  const int n = ::_read(fd_, buffer, chunk);
  if (n < 0) RaiseOSError(errno);
  return static_cast<std::size_t>(n);
}

void TFileHandle::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) RaiseOSError(EBADF);
  auto* p = static_cast<const char*>(buffer);
  while (count > 0) {
    const unsigned chunk =
        static_cast<unsigned>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    const int n = ::_write(fd_, p, chunk);
    if (n < 0) RaiseOSError(errno);
    if (n == 0) RaiseOSError(ENOSPC);
    p += n;
    count -= static_cast<std::size_t>(n);
  }
}

std::int64_t TFileHandle::Seek(std::int64_t offset, TFileSeekOrigin origin) {
  if (fd_ < 0) RaiseOSError(EBADF);
  const int whence = origin == TFileSeekOrigin::Begin     ? SEEK_SET
                     : origin == TFileSeekOrigin::Current ? SEEK_CUR
                                                          : SEEK_END;
  const __int64 pos = ::_lseeki64(fd_, offset, whence);
  if (pos < 0) RaiseOSError(errno);
  return pos;
}

std::int64_t TFileHandle::Size() {
  if (fd_ < 0) RaiseOSError(EBADF);
  const __int64 size = ::_filelengthi64(fd_);
  if (size < 0) RaiseOSError(errno);
  return size;
}

void TFileHandle::Flush() {
  if (fd_ < 0) RaiseOSError(EBADF);
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  if (!::FlushFileBuffers(h)) RaiseOSError(win32::ErrnoOf(::GetLastError()));
}

void TFileHandle::StartWriteBack(std::int64_t, std::int64_t) noexcept {
  // Windows has no call to start a write-back early; Flush() does it all.
}

void TFileHandle::Close() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  if (::_close(fd) != 0) RaiseOSError(errno);
}

TFileHandle TFileHandle::Duplicate() const {
  const int fd = ::_dup(fd_);
  if (fd < 0) RaiseOSError(errno);
  return TFileHandle(fd);
}

}  // namespace platform
