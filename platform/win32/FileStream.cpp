// TFileStream over the C runtime's descriptors. The other-writers rule is
// the file's share mode (deny write), which every program on Windows obeys.
#include "platform/FileStream.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/win32/WideText.h"

namespace platform {
namespace {

std::string Reason(int code) { return std::strerror(code); }

// Opens path with flags, denying other writers; -1 and the error on failure.
int OpenDenyWrite(const std::string& path, int flags, int* error) {
  int fd = -1;
  *error = ::_wsopen_s(&fd, win32::Widen(path).c_str(), flags | _O_BINARY | _O_NOINHERIT,
                       _SH_DENYWR, _S_IREAD | _S_IWRITE);
  return *error == 0 ? fd : -1;
}

}  // namespace

bool EOSError::DiskFull() const noexcept { return code_ == ENOSPC; }

TFileStream TFileStream::OpenForAppend(const std::string& path) {
  int code = 0;
  const int fd = OpenDenyWrite(path, _O_WRONLY | _O_APPEND, &code);
  if (fd < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + Reason(code), code);
  return TFileStream(fd, path);
}

TFileStream TFileStream::Create(const std::string& path) {
  int code = 0;
  const int fd = OpenDenyWrite(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_APPEND, &code);
  if (fd < 0) throw EFCreateError("Cannot create file \"" + path + "\". " + Reason(code), code);
  return TFileStream(fd, path);
}

TFileStream::TFileStream(TFileStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

TFileStream& TFileStream::operator=(TFileStream&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::_close(fd_);
}

void TFileStream::Write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const unsigned chunk =
        static_cast<unsigned>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
    const int n = ::_write(fd_, p, chunk);
    if (n <= 0) {
      const int code = n < 0 ? errno : ENOSPC;
      throw EWriteError("Stream write error: " + Reason(code), code);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

bool ForceDirectories(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p(win32::Widen(path));
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

}  // namespace platform
