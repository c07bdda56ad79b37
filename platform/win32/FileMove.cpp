#include "platform/FileMove.h"

#include <windows.h>

#include <cerrno>

#include "platform/FileHandle.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

int LastErrno() { return win32::ErrnoOf(::GetLastError()); }

std::wstring FolderOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

// Another volume: a copy beside the target under a temporary name, moved
// into place once complete, so the target never shows a partial copy.
int CopyAcrossVolumes(const std::wstring& from, const std::wstring& to) {
  wchar_t temp[MAX_PATH + 1];
  if (!::GetTempFileNameW(FolderOf(to).c_str(), L"Tmp", 0, temp)) return LastErrno();
  if (!::CopyFileW(from.c_str(), temp, FALSE) ||
      !::MoveFileExW(temp, to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const int err = LastErrno();
    ::DeleteFileW(temp);
    return err;
  }
  // The target is complete; a source that cannot be removed stays behind.
  ::DeleteFileW(from.c_str());
  return 0;
}

}  // namespace

int TryMoveFileNoReplace(const std::string& from, const std::string& to) noexcept {
  try {
    const std::wstring wfrom = win32::Widen(from), wto = win32::Widen(to);
    if (::MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    if (::GetLastError() == ERROR_NOT_SAME_DEVICE) return CopyAcrossVolumes(wfrom, wto);
    return LastErrno();
  } catch (...) {
    return ENOMEM;
  }
}

void MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (int err = TryMoveFileNoReplace(from, to); err != 0) RaiseOSError(err);
}

int TryFlushFolder(const std::string&) noexcept {
  // NTFS journals its folder entries; a moved or created name is on the disk
  // once the call that made it (with MOVEFILE_WRITE_THROUGH) returned.
  return 0;
}

}  // namespace platform
