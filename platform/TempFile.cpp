#include "platform/TempFile.h"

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

std::string CreateTempFileName(const std::string& folder, const std::string& prefix) {
  std::string path;
  CreateTempFile(folder, prefix, path).Close();
  return path;
}

}  // namespace platform
