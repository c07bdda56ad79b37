/*
 * Free space and volume root for a path on POSIX; VolumeRoot takes a drive form first, then finds
 * an absolute path's mount point by climbing parents while stat reports the same device.
 */
#include "platform/DiskSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>

#include "platform/DrivePath.h"

namespace platform {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::optional<std::uint64_t> AvailableBytes(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail counts blocks free to unprivileged users, in units of f_frsize.
  return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

std::string VolumeRoot(const std::string& path) {
  if (std::string drive = WindowsDrive(path); !drive.empty()) return drive;
  // A relative path has no volume root here and gives an empty string.
  if (path.empty() || path[0] != '/') return {};
  namespace fs = std::filesystem;
  std::error_code ec;
  // The nearest ancestor that exists, with links resolved.
  fs::path p = fs::path(path).lexically_normal();
  while (!fs::exists(p, ec) && p.has_relative_path()) p = p.parent_path();
  fs::path real = fs::canonical(p, ec);
  // When links cannot be resolved, the unresolved ancestor is used as it is.
  if (ec) real = p;
  struct stat st {};
  // Falls back to "/" when even that ancestor cannot be examined.
  if (::stat(real.c_str(), &st) != 0) return "/";
  // Climb while the parent lies on the same device.
  while (real.has_relative_path()) {
    fs::path parent = real.parent_path();
    struct stat pst {};
    if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev) break;
    real = parent;
  }
  std::string out = real.string();
  while (out.size() > 1 && IsSep(out.back())) out.pop_back();
  return out;
}

}  // namespace platform
