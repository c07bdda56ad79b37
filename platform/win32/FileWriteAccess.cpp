/*
 * Tells whether a file may be written, and serialises writers of one folder across processes with
 * a named mutex. MayWriteFile checks the attributes and then tries a real write open.
 * TFolderWriteLock builds the mutex name from the folder's full path, waits for the mutex in its
 * constructor and releases it in its destructor.
 */
#include "platform/FileWriteAccess.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/win32/WideText.h"

namespace platform {

bool MayWriteFile(const std::string& path) {
  const std::wstring wide = win32::Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    // A missing file or folder counts as writable, since it can be created. Any other attribute
    // failure counts as not writable.
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

TFolderWriteLock::TFolderWriteLock(const std::string& folder) {
  wchar_t full[MAX_PATH + 1];
  const std::wstring wide = win32::Widen(folder.empty() ? "." : folder);
  const DWORD n = ::GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
  // A path that cannot be resolved, or that is longer than MAX_PATH, leaves the lock not held. The
  // destructor treats a handle_ of -1 as not held.
  if (n == 0 || n > MAX_PATH) return;
  // A mutex name may not hold backslashes; names compare as the file
  // system does, without regard to letter case.
  std::wstring name(L"OxbrinFolderWriteLock:");
  for (DWORD i = 0; i < n; ++i)
    name += full[i] == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(full[i]));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex) return;
  const DWORD wait = ::WaitForSingleObject(mutex, INFINITE);
  // WAIT_ABANDONED: the last holder died holding it; the lock is ours now.
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    ::CloseHandle(mutex);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

TFolderWriteLock::~TFolderWriteLock() {
  if (handle_ == -1) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

}  // namespace platform
