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

TFileHandle CreateUnnamedFile(const std::string&) {
  // Windows has no files without a name: callers use a temporary name.
  return TFileHandle();
}

int TryLinkUnnamedFile(const TFileHandle&, const std::string&) noexcept { return ENOSYS; }

}  // namespace platform
