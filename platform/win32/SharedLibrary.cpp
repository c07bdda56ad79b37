#include "platform/SharedLibrary.h"

#include <windows.h>

#include "platform/win32/ErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

bool HasFolder(const std::string& file) { return file.find_first_of("\\/") != std::string::npos; }

}  // namespace

void* LoadSharedLibrary(const std::string& file, std::string* error) {
  // A library given with its folder finds the libraries it depends on in
  // that folder first (a client library beside its own runtime); a bare
  // name is searched the usual way.
  const DWORD flags = HasFolder(file) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
  // No message box for a library that is not one.
  const UINT old_mode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // LoadLibraryExW wants backslashes in a path (forward slashes, as a
  // settings file may hold them, are not reliable with the altered search).
  std::wstring wide = win32::Widen(file);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  HMODULE h = ::LoadLibraryExW(wide.c_str(), nullptr, flags);
  const DWORD err = ::GetLastError();
  ::SetErrorMode(old_mode);
  if (!h && error) *error = win32::Win32ErrorText(err);
  return reinterpret_cast<void*>(h);
}

void* FindSymbol(void* library, const char* name, std::string* error) {
  FARPROC sym = ::GetProcAddress(static_cast<HMODULE>(library), name);
  if (!sym && error) *error = std::string(name) + ": " + win32::Win32ErrorText(::GetLastError());
  return reinterpret_cast<void*>(sym);
}

void FreeSharedLibrary(void* library) {
  if (library) ::FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace platform
