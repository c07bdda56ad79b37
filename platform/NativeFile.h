// TNativeFile: a backend's access to the system's handle behind a
// TFileHandle (a descriptor on POSIX systems, the C runtime's descriptor on
// Windows). For the backends only: code outside platform/ never sees a
// system handle.
#pragma once

#include <cstdint>

#include "platform/FileHandle.h"

namespace platform {

struct TNativeFile {
  // The handle's system handle, -1 when it is closed; the TFileHandle
  // keeps it.
  static std::intptr_t Get(const TFileHandle& file) noexcept { return file.native_; }
  // A TFileHandle that takes over an open system handle.
  static TFileHandle Adopt(std::intptr_t native) noexcept { return TFileHandle(native); }
  // Closes an open system handle when its TFileHandle goes, a failure
  // unreported (Close() reports one). Each backend defines it.
  static void Release(std::intptr_t native) noexcept;
};

}  // namespace platform
