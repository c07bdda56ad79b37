#include "platform/TempFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/NativeFile.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {

std::string CreateTempFileName(const std::string& folder, const std::string& prefix) {
  // GetTempFileNameW creates the file, so the name is ours alone.
  wchar_t path[MAX_PATH + 1];
  if (!::GetTempFileNameW(win32::Widen(folder).c_str(), win32::Widen(prefix).c_str(), 0, path))
    RaiseOSError(win32::ErrnoOf(::GetLastError()));
  return win32::NarrowZ(path);
}

TFileHandle CreateTempFile(const std::string& folder, const std::string& prefix,
                           std::string& path) {
  std::string name = CreateTempFileName(folder, prefix);
  // Delete sharing lets the holder move or delete the file while it (or a
  // duplicate) is still open; a clean-up in another process opens it
  // without any sharing, which fails as long as a handle of ours is open.
  HANDLE h = ::CreateFileW(win32::Widen(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int err = win32::ErrnoOf(::GetLastError());
    ::DeleteFileW(win32::Widen(name).c_str());
    throw EFCreateError("Cannot create file \"" + name + "\". " + SystemErrorText(err), err);
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    ::DeleteFileW(win32::Widen(name).c_str());
    RaiseOSError(EMFILE);
  }
  path = std::move(name);
  return TNativeFile::Adopt(fd);
}

int RemoveAbandonedTempFiles(const std::string& folder, const std::string& prefix) noexcept {
  try {
    // A file still held cannot be opened without sharing, so it stays; one
    // opened so goes when that handle closes. The number is hexadecimal in
    // either case (Wine writes lower case).
    std::string base = folder;
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '\\';
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(win32::Widen(base + prefix + "*.tmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        continue;
      const std::string name = win32::NarrowZ(found.cFileName);
      if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
      if (digits.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) continue;
      HANDLE h = ::CreateFileW(win32::Widen(base + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (h != INVALID_HANDLE_VALUE && ::CloseHandle(h)) ++removed;
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return removed;
  } catch (...) {
    return 0;
  }
}

TFileHandle CreateUnnamedFile(const std::string&) {
  // Windows has no files without a name: callers use a temporary name.
  return TFileHandle();
}

int TryLinkUnnamedFile(const TFileHandle&, const std::string&) noexcept { return ENOSYS; }

}  // namespace platform
