#include <windows.h>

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

}  // namespace platform
