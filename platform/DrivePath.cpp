/*
 * Extracts the drive prefix of a Windows path (a drive letter with a colon, or a UNC server and
 * share) and tests whether a path has one.
 */
#include "platform/DrivePath.h"

#include <cctype>

#include "platform/DiskSpace.h"

namespace platform {

std::string WindowsDrive(const std::string& path) {
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
    return path.substr(0, 2);
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server\share: up to the separator that follows the share name.
    std::size_t server_end = path.find_first_of("\\/", 2);
    // A missing or empty server name gives no drive.
    if (server_end == std::string::npos || server_end == 2) return {};
    std::size_t share_end = path.find_first_of("\\/", server_end + 1);
    // An empty share gives no drive; with no separator after the share, npos makes substr keep the
    // whole path, as for "\\srv\photos".
    if (share_end == server_end + 1) return {};
    return path.substr(0, share_end);
  }
  return {};
}

bool IsWindowsDrivePath(const std::string& path) { return !WindowsDrive(path).empty(); }

}  // namespace platform
