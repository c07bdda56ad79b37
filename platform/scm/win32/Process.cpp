// Running the agent's program by bare name: the shell's own search and a
// hidden window, with a process handle to wait on (ShellExecuteExW).
#include "platform/scm/Process.h"

#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <cerrno>

#include "platform/ProgramFolder.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

HANDLE Handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

std::string FindProgram(const std::string& name) {
  // The program folder, then the current folder, then PATH.
  const std::wstring wide = win32::Widen(name);
  for (const std::wstring& folder : {win32::Widen(ProgramFolder()), std::wstring(L".")}) {
    wchar_t found[MAX_PATH + 1];
    if (::SearchPathW(folder.c_str(), wide.c_str(), L".exe", MAX_PATH, found, nullptr))
      return win32::NarrowZ(found);
  }
  wchar_t found[MAX_PATH + 1];
  if (::SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr))
    return win32::NarrowZ(found);
  return {};
}

std::unique_ptr<TChildProcess> TChildProcess::Launch(const std::string& name,
                                                     const std::string& parameters, int* error) {
  *error = 0;
  const std::wstring file = win32::Widen(name), params = win32::Widen(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = params.empty() ? nullptr : params.c_str();
  info.nShow = SW_HIDE;
  if (!::ShellExecuteExW(&info) || !info.hProcess) {
    *error = win32::ErrnoOf(::GetLastError());
    if (*error == 0) *error = ENOENT;
    return nullptr;
  }
  // A TChildProcess's handle is the process handle.
  return std::unique_ptr<TChildProcess>(
      new TChildProcess(reinterpret_cast<std::intptr_t>(info.hProcess)));
}

TChildProcess::~TChildProcess() { ::CloseHandle(Handle(native_)); }

bool TChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  if (ended_) return true;
  const DWORD ms = static_cast<DWORD>(timeout.count() < 0 ? 0 : timeout.count());
  if (::WaitForSingleObject(Handle(native_), ms) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  if (::GetExitCodeProcess(Handle(native_), &code)) exit_code_ = static_cast<int>(code);
  ended_ = true;
  return true;
}

}  // namespace platform
