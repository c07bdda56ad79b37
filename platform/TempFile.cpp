#include "platform/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace platform {
namespace {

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

}  // namespace

TFileHandle CreateTempFile(const std::string& folder, const std::string& prefix,
                           std::string& path) {
  constexpr int kAttempts = 65536;
  for (int i = 0; i < kAttempts; ++i) {
    std::string candidate = NameFor(folder, prefix, NextNumber());
    try {
      TFileHandle h = TFileHandle::Open(candidate, TFileOpenMode::CreateNew);
      path = candidate;
      return h;
    } catch (const EFCreateError& e) {
      if (e.Code() != EEXIST) RaiseOSError(e.Code());
    }
  }
  RaiseOSError(EEXIST);
}

TFileHandle CreateUnnamedFile(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return TFileHandle::FromDescriptor(fd);
  int err = errno;
  // Kernels without unnamed files see a folder opened for writing (EISDIR);
  // file systems without them answer EOPNOTSUPP.
  if (err == EISDIR || err == EOPNOTSUPP || err == EINVAL) return TFileHandle();
  RaiseOSError(err);
}

int TryLinkUnnamedFile(const TFileHandle& file, const std::string& path) noexcept {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", file.Descriptor());
  if (::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int err = errno;
  if (err != ENOENT) return err;
  // Either the target's folder is missing or /proc is not there; in the
  // second case a privileged process can still link the descriptor itself.
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0) return ENOENT;
  if (::linkat(file.Descriptor(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

std::string CreateTempFileName(const std::string& folder, const std::string& prefix) {
  std::string path;
  CreateTempFile(folder, prefix, path).Close();
  return path;
}

}  // namespace platform
