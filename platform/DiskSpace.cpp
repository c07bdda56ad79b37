#include "platform/DiskSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cctype>
#include <filesystem>

namespace platform {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// "D:" or "\\server\share" when path starts with one, else "".
std::string WindowsDrive(const std::string& path) {
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
    return path.substr(0, 2);
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server\share: up to the separator that follows the share name.
    std::size_t server_end = path.find_first_of("\\/", 2);
    if (server_end == std::string::npos || server_end == 2) return {};
    std::size_t share_end = path.find_first_of("\\/", server_end + 1);
    if (share_end == server_end + 1) return {};
    return path.substr(0, share_end);
  }
  return {};
}

}  // namespace

bool IsWindowsDrivePath(const std::string& path) { return !WindowsDrive(path).empty(); }

std::optional<std::uint64_t> AvailableBytes(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

std::string VolumeRoot(const std::string& path) {
  if (std::string drive = WindowsDrive(path); !drive.empty()) return drive;
  if (path.empty() || path[0] != '/') return {};
  namespace fs = std::filesystem;
  std::error_code ec;
  // The nearest ancestor that exists, with links resolved.
  fs::path p = fs::path(path).lexically_normal();
  while (!fs::exists(p, ec) && p.has_relative_path()) p = p.parent_path();
  fs::path real = fs::canonical(p, ec);
  if (ec) real = p;
  struct stat st {};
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
