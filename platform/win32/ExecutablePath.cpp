#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/ProgramFolder.h"
#include "platform/win32/WideText.h"

namespace platform {

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A full buffer may hold a cut name: grow and ask again.
    if (n < buffer.size()) return win32::Narrow(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide)
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(win32::NarrowZ(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace platform
