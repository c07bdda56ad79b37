// File-system compression of one file (NTFS compression on Windows, the
// FS_COMPR_FL attribute on Linux file systems that have it).
#pragma once

#include <optional>
#include <string>

namespace platform {

// Whether the file is stored compressed; nullopt when the file cannot be
// opened or the file system keeps no such flag.
std::optional<bool> GetFileCompression(const std::string& path);

// Switches the file to the wanted state. Returns false when the file cannot
// be opened, when it is already in that state (nothing changed), or when the
// file system refuses (ext4 has no compression: always false there).
bool SetFileCompression(const std::string& path, bool compress);

}  // namespace platform
