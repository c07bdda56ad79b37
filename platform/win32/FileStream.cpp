// TFileStream over the C runtime's descriptors. The other-writers rule is
// the file's share mode (deny write), which every program on Windows obeys.
#include "platform/FileStream.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>

#include "platform/NativeFile.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

// Reads the descriptor out of the handle the stream holds.
int Fd(const TFileHandle& file) { return static_cast<int>(TNativeFile::Get(file)); }

// Opens path with flags, denying other writers; -1 and the error on failure.
int OpenDenyWrite(const std::string& path, int flags, int* error) {
  // _SH_DENYWR keeps other writers out while the descriptor is open, but readers are still let in.
  int fd = -1;
  *error = ::_wsopen_s(&fd, win32::Widen(path).c_str(), flags | _O_BINARY | _O_NOINHERIT,
                       _SH_DENYWR, _S_IREAD | _S_IWRITE);
  // The error number is what the callers put into their exceptions.
  return *error == 0 ? fd : -1;
}

}  // namespace

TFileStream TFileStream::OpenForAppend(const std::string& path) {
  int code = 0;
  const int fd = OpenDenyWrite(path, _O_WRONLY | _O_APPEND, &code);
  if (fd < 0)
    throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(code), code);
  return TFileStream(TNativeFile::Adopt(fd), path);
}

TFileStream TFileStream::Create(const std::string& path) {
  int code = 0;
  // _O_EXCL makes creation fail when the name already exists, and _O_APPEND puts every write at
  // the end of the file.
  const int fd = OpenDenyWrite(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_APPEND, &code);
  if (fd < 0)
    throw EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(code), code);
  return TFileStream(TNativeFile::Adopt(fd), path);
}

std::string TFileStream::Tail(std::size_t count) const {
  // Returns the last count bytes, or the whole file if it is shorter. For example, a size of 10
  // with a count of 4 reads from offset 6. A count of 0 or an empty file returns an empty string
  // without opening anything.
  const std::uint64_t size = Size();
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, count));
  if (n == 0) return {};
  // The stream only writes and denies other writers, not readers: the file
  // is opened once more for reading.
  int rfd = -1;
  if (const errno_t err = ::_wsopen_s(&rfd, win32::Widen(path_).c_str(),
                                      _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0);
      err != 0)
    RaiseOSError(err);
  std::string bytes(n, '\0');
  int got = -1;
  if (::_lseeki64(rfd, static_cast<__int64>(size - n), SEEK_SET) >= 0)
    got = ::_read(rfd, bytes.data(), static_cast<unsigned>(n));
  // errno is saved before _close, which may change it. A failed seek leaves got at -1, so that
  // errno is raised.
  const int code = errno;
  ::_close(rfd);
  if (got < 0) RaiseOSError(code);
  // A short read trims the result to the bytes that were actually read.
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

void TFileStream::Write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const unsigned chunk =
        static_cast<unsigned>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
    const int n = ::_write(Fd(file_), p, chunk);
    // A write of 0 bytes counts as ENOSPC, so the loop always ends. written_ counts only the bytes
    // that reached the file.
    if (n <= 0) {
      const int code = n < 0 ? errno : ENOSPC;
      throw EWriteError("Stream write error: " + SystemErrorText(code), code);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
}

// Creates every missing folder on the path. The error code is ignored and the answer is whether
// the path is a folder afterwards, so an existing folder gives true.
bool ForceDirectories(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p(win32::Widen(path));
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

}  // namespace platform
