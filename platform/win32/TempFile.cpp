#include "platform/TempFile.h"

#include <windows.h>

#include <cerrno>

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
  TFileHandle h = TFileHandle::Open(name, TFileOpenMode::CreateAlways);
  path = std::move(name);
  return h;
}

int RemoveAbandonedTempFiles(const std::string& folder, const std::string& prefix) noexcept {
  try {
    // A file still held is open without delete sharing: deleting it fails
    // and it stays. The number is hexadecimal in either case (Wine writes
    // lower case).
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
      if (::DeleteFileW(win32::Widen(base + name).c_str())) ++removed;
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
