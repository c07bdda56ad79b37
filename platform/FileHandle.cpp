// The parts of TFileHandle that every backend shares: owning the system's
// handle through moves, and letting it go when the handle is destroyed.
#include "platform/FileHandle.h"

#include <utility>

#include "platform/NativeFile.h"

namespace platform {

TFileHandle::~TFileHandle() {
  if (IsOpen()) TNativeFile::Release(native_);
}

TFileHandle::TFileHandle(TFileHandle&& other) noexcept
    : native_(std::exchange(other.native_, kClosed)) {}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) TNativeFile::Release(native_);
    native_ = std::exchange(other.native_, kClosed);
  }
  return *this;
}

}  // namespace platform
