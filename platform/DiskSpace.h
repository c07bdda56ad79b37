// Free disk space and the "drive" a path lives on.
//
// Promises:
// - AvailableBytes: the bytes the calling user may still write on the file
//   system that holds path (GetDiskFreeSpaceExW's "available to the
//   caller"); nullopt when the query fails (missing path, no rights).
// - VolumeRoot: the drive part of a path. A Windows path keeps its drive
//   ("D:" for D:\Photos\Shop, "\\server\share" for \\server\share\x). A POSIX
//   path counts by the mount point of the file system that holds it (or its
//   nearest existing ancestor): "/mnt/photos" for /mnt/photos/shop when a
//   file system is mounted at /mnt/photos, "/" when the path lies on the root
//   file system. A relative path has no drive: "".
// - IsWindowsDrivePath: the path begins with a drive letter and a colon or
//   with "\\server\share".
//
// Thread-safety: any thread; nothing is cached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

std::optional<std::uint64_t> AvailableBytes(const std::string& path);

std::string VolumeRoot(const std::string& path);

bool IsWindowsDrivePath(const std::string& path);

}  // namespace platform
