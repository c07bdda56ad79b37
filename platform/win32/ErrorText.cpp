/*
 * Translates Windows error codes into errno values and into readable text. ErrnoOf groups related
 * codes under one errno and maps every unlisted code to EIO. Win32ErrorText asks the system for
 * its message, trims it, and falls back to a numbered text when the system has none.
 */
#include "platform/win32/ErrorText.h"

#include <windows.h>

#include <cerrno>

#include "platform/win32/WideText.h"

namespace platform::win32 {

int ErrnoOf(std::uint32_t win32_error) {
  switch (win32_error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOSYS;
    default:
      return EIO;
  }
}

std::string Win32ErrorText(std::uint32_t win32_error) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, win32_error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // n counts the message's characters without the terminator, so it bounds the conversion.
  std::string text = n ? Narrow(buffer, n) : std::string();
  if (buffer) ::LocalFree(buffer);
  // System messages end in CR LF, and sometimes a space, which are trimmed here.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  // When the system has no message, code 12345 gives "System error 12345".
  if (text.empty()) text = "System error " + std::to_string(win32_error);
  return text;
}

}  // namespace platform::win32
