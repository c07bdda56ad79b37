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
#include <limits>
#include <utility>

#include "platform/NativeFile.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

// The native value here is a C runtime descriptor stored as intptr_t, and Open fills it from an
// int descriptor.
int Fd(std::intptr_t native) { return static_cast<int>(native); }

}  // namespace

void TNativeFile::Release(std::intptr_t native) noexcept { ::_close(Fd(native)); }

TFileHandle TFileHandle::Open(const std::string& path, TFileOpenMode mode) {
  // _O_NOINHERIT keeps child processes from inheriting the descriptor, and _SH_DENYNO below lets
  // other openers read and write.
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
  // A failure in Read mode throws EFOpenError and both create modes throw EFCreateError. Each
  // carries the runtime's error number.
  if (err != 0 || fd < 0) {
    if (mode == TFileOpenMode::Read)
      throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(err), err);
    throw EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(err), err);
  }
  return TFileHandle(fd);
}

std::size_t TFileHandle::Read(void* buffer, std::size_t count) {
  if (native_ < 0) RaiseOSError(EBADF);
  // _read takes an unsigned count and returns an int, so one call reads at most INT_MAX bytes. A
  // larger request returns fewer, and 0 means end of file.
  const unsigned chunk =
      static_cast<unsigned>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
  const int n = ::_read(Fd(native_), buffer, chunk);
  if (n < 0) RaiseOSError(errno);
  return static_cast<std::size_t>(n);
}

void TFileHandle::Write(const void* buffer, std::size_t count) {
  if (native_ < 0) RaiseOSError(EBADF);
  auto* p = static_cast<const char*>(buffer);
  // _write may write fewer bytes than asked, so this loops until all are written. A write of 0
  // bytes is taken as a full disk (ENOSPC) so the loop cannot spin.
  while (count > 0) {
    const unsigned chunk =
        static_cast<unsigned>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    const int n = ::_write(Fd(native_), p, chunk);
    if (n < 0) RaiseOSError(errno);
    if (n == 0) RaiseOSError(ENOSPC);
    p += n;
    count -= static_cast<std::size_t>(n);
  }
}

std::int64_t TFileHandle::Seek(std::int64_t offset, TFileSeekOrigin origin) {
  if (native_ < 0) RaiseOSError(EBADF);
  // Any origin other than Begin and Current is treated as End.
  const int whence = origin == TFileSeekOrigin::Begin     ? SEEK_SET
                     : origin == TFileSeekOrigin::Current ? SEEK_CUR
                                                          : SEEK_END;
  const __int64 pos = ::_lseeki64(Fd(native_), offset, whence);
  if (pos < 0) RaiseOSError(errno);
  return pos;
}

std::int64_t TFileHandle::Size() const {
  if (native_ < 0) RaiseOSError(EBADF);
  const __int64 size = ::_filelengthi64(Fd(native_));
  if (size < 0) RaiseOSError(errno);
  return size;
}

void TFileHandle::Flush() {
  if (native_ < 0) RaiseOSError(EBADF);
  // FlushFileBuffers needs the Windows handle behind the descriptor. Its error goes through
  // ErrnoOf, so callers see the same error numbers as from the other calls.
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(Fd(native_)));
  if (!::FlushFileBuffers(h)) RaiseOSError(win32::ErrnoOf(::GetLastError()));
}

void TFileHandle::StartWriteBack(std::int64_t, std::int64_t) noexcept {
  // Windows has no call to start a write-back early; Flush() does it all.
}

void TFileHandle::Close() {
  if (native_ < 0) return;
  // native_ becomes kClosed before _close runs, so even a failing close leaves the object closed,
  // and a second Close returns at once.
  const int fd = Fd(std::exchange(native_, kClosed));
  if (::_close(fd) != 0) RaiseOSError(errno);
}

TFileHandle TFileHandle::Duplicate() const {
  // _dup gives a second descriptor on the same open file, which shares its file position.
  const int fd = ::_dup(Fd(native_));
  if (fd < 0) RaiseOSError(errno);
  return TFileHandle(fd);
}

}  // namespace platform
