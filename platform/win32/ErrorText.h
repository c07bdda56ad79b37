// ErrorText: Windows error codes for the platform layer's callers.
//
// The layer's contracts report failures with the C library's error numbers
// (EEXIST, ENOENT, ENOSPC ...), the same on every system; ErrnoOf maps the
// Windows codes behind them. Win32ErrorText is the system's own message for
// a code, without the trailing line end. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>

namespace platform::win32 {

int ErrnoOf(std::uint32_t win32_error);
std::string Win32ErrorText(std::uint32_t win32_error);

}  // namespace platform::win32
