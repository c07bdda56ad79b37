/*
 * Replaces a file in one rename, either from another file or from bytes in memory. The result is a
 * C library error number, 0 on success, and nothing is thrown: any exception becomes ENOMEM.
 * TryReplaceFileContents first writes the bytes to a temporary file in the target's folder and
 * then renames it over the target. The target therefore holds either its old contents or all of
 * the new ones.
 */
#include "platform/FileReplace.h"

#include <windows.h>

#include <cerrno>

#include "platform/win32/ErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {

int TryReplaceFile(const std::string& from, const std::string& to) noexcept {
  try {
    if (::MoveFileExW(win32::Widen(from).c_str(), win32::Widen(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    return win32::ErrnoOf(::GetLastError());
  } catch (...) {
    return ENOMEM;
  }
}

int TryReplaceFileContents(const std::string& target_path, const std::string& bytes) noexcept {
  try {
    const std::wstring target = win32::Widen(target_path);
    const auto slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash);
    wchar_t temp[MAX_PATH + 1];
    // GetTempFileNameW with 0 creates the empty file, so the open below can use TRUNCATE_EXISTING
    // on it.
    if (!::GetTempFileNameW(folder.c_str(), L"Tmp", 0, temp))
      return win32::ErrnoOf(::GetLastError());
    HANDLE h = ::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD err = h == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    std::size_t done = 0;
    while (err == ERROR_SUCCESS && done < bytes.size()) {
      DWORD written = 0;
      // Writes in pieces of at most 1 MiB so each count fits a DWORD. A failed write keeps its
      // code and ends the loop.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
      if (!::WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) err = ::GetLastError();
      done += written;
    }
    if (h != INVALID_HANDLE_VALUE && !::CloseHandle(h) && err == ERROR_SUCCESS)
      err = ::GetLastError();
    int code = win32::ErrnoOf(err);
    if (code == 0) code = TryReplaceFile(win32::NarrowZ(temp), target_path);
    // On any failure, including the rename, the temporary file is removed.
    if (code != 0) ::DeleteFileW(temp);
    return code;
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace platform
