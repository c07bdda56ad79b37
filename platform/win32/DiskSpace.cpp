/*
 * Reports the bytes available to the caller on the volume holding a path, and that volume's drive
 * root; a failed query yields no value.
 */
#include "platform/DiskSpace.h"

#include <windows.h>

#include "platform/DrivePath.h"
#include "platform/win32/WideText.h"

namespace platform {

std::optional<std::uint64_t> AvailableBytes(const std::string& path) {
  ULARGE_INTEGER available{}, total{}, free{};
  if (!::GetDiskFreeSpaceExW(win32::Widen(path).c_str(), &available, &total, &free))
    return std::nullopt;
  return static_cast<std::uint64_t>(available.QuadPart);
}

std::string VolumeRoot(const std::string& path) { return WindowsDrive(path); }

}  // namespace platform
