#include "platform/OSError.h"

#include <cerrno>
#include <cstring>

namespace platform {

bool EOSError::DiskFull() const noexcept { return code_ == ENOSPC || code_ == EDQUOT; }

std::string SystemErrorText(int code) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = ::strerror_r(code, buf, sizeof buf);
  return text ? std::string(text) : std::string("Unknown error ") + std::to_string(code);
}

void RaiseOSError(int code) { throw EOSError(SystemErrorText(code), code); }

}  // namespace platform
