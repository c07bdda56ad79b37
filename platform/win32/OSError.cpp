// The file calls of this backend report the C runtime's error numbers
// (ErrnoOf maps the Windows codes), so their texts are the runtime's too.
#include "platform/OSError.h"

#include <cerrno>
#include <cstring>

namespace platform {

bool EOSError::DiskFull() const noexcept { return code_ == ENOSPC; }

std::string SystemErrorText(int code) { return std::strerror(code); }

void RaiseOSError(int code) { throw EOSError(SystemErrorText(code), code); }

}  // namespace platform
