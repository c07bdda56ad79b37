/*
 * Reads and sets a file's or folder's compression flag with FSCTL_GET_COMPRESSION and
 * FSCTL_SET_COMPRESSION. Each public call opens the path with Open and holds the handle in
 * THandle, so it is closed on every return. It then asks State for the current format and either
 * reports it or changes it.
 */
#include "platform/FileCompression.h"

#include <windows.h>
#include <winioctl.h>

#include "platform/win32/WideText.h"

namespace platform {
namespace {

// Owns one handle from CreateFileW. INVALID_HANDLE_VALUE stands for no handle, so a failed open is
// held but never closed. Copying is deleted, so each handle is closed exactly once.
class THandle {
 public:
  explicit THandle(HANDLE h) : h_(h) {}
  ~THandle() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

HANDLE Open(const std::string& path, DWORD access, DWORD share) {
  // Backup semantics, so that folders open too.
  return ::CreateFileW(win32::Widen(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The compression state; nullopt when the file system keeps none (FAT
// answers ERROR_INVALID_FUNCTION, others ERROR_NOT_SUPPORTED).
std::optional<USHORT> State(HANDLE h) {
  USHORT state = 0;
  DWORD returned = 0;
  if (!::DeviceIoControl(h, FSCTL_GET_COMPRESSION, nullptr, 0, &state, sizeof state, &returned,
                         nullptr))
    return std::nullopt;
  return state;
}

}  // namespace

// Gives nullopt when the path cannot be opened or the file system keeps no state. Otherwise any
// format other than COMPRESSION_FORMAT_NONE counts as compressed.
std::optional<bool> GetFileCompression(const std::string& path) {
  THandle h(Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
  if (!h.ok()) return std::nullopt;
  auto state = State(h.get());
  if (!state) return std::nullopt;
  return *state != COMPRESSION_FORMAT_NONE;
}

bool SetFileCompression(const std::string& path, bool compress) {
  // Share mode 0 makes the open fail while the path is open elsewhere, and that gives false.
  THandle h(Open(path, GENERIC_READ | GENERIC_WRITE, 0));
  if (!h.ok()) return false;
  auto state = State(h.get());
  // Already being in the wanted state gives false, the same answer as a failed change. With no
  // readable state the change is tried anyway.
  if (state && (*state != COMPRESSION_FORMAT_NONE) == compress) return false;
  USHORT wanted = compress ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE;
  DWORD returned = 0;
  return ::DeviceIoControl(h.get(), FSCTL_SET_COMPRESSION, &wanted, sizeof wanted, nullptr, 0,
                           &returned, nullptr) != FALSE;
}

}  // namespace platform
