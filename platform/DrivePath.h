// DrivePath: the drive part of a Windows path, shared by the disk-space
// backends. Pure functions, any thread.
#pragma once

#include <string>

namespace platform {

// "D:" or "\\server\share" when path starts with one, else "".
std::string WindowsDrive(const std::string& path);

}  // namespace platform
