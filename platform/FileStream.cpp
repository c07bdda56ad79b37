#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace platform {
namespace {

std::string Reason(int code) { return std::strerror(code); }

// Opens path with flags and takes the write lock; -1 and errno on failure.
int OpenLocked(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int code = errno == EWOULDBLOCK ? EACCES : errno;
    ::close(fd);
    errno = code;
    return -1;
  }
  return fd;
}

}  // namespace

bool EOSError::DiskFull() const noexcept { return code_ == ENOSPC || code_ == EDQUOT; }

TFileStream TFileStream::OpenForAppend(const std::string& path) {
  int fd = OpenLocked(path, O_WRONLY | O_APPEND);
  if (fd < 0) {
    int code = errno;
    throw EFOpenError("Cannot open file \"" + path + "\". " + Reason(code), code);
  }
  return TFileStream(fd, path);
}

TFileStream TFileStream::Create(const std::string& path) {
  int fd = OpenLocked(path, O_WRONLY | O_CREAT | O_APPEND);
  if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
    int code = errno;
    ::close(fd);
    errno = code;
    fd = -1;
  }
  if (fd < 0) {
    int code = errno;
    throw EFCreateError("Cannot create file \"" + path + "\". " + Reason(code), code);
  }
  return TFileStream(fd, path);
}

TFileStream::TFileStream(TFileStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

TFileStream& TFileStream::operator=(TFileStream&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

void TFileStream::Write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int code = n < 0 ? errno : EIO;
      throw EWriteError("Stream write error: " + Reason(code), code);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

bool ForceDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

}  // namespace platform
