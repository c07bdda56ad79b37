// TFileHandle: one open file of the operating system, read and written by
// byte counts at a movable position.
//
// Promises:
// - Open() either returns an open handle or raises EFOpenError (reading) or
//   EFCreateError (creating) naming the path and the system's reason
//   ("Cannot open file \"<path>\". <reason>").
// - Read() returns the bytes actually read (0 at the end of the file) and
//   Write() writes every byte or raises; both, Seek(), Size(), Flush() and
//   Close() raise EOSError with the system's text on failure.
// - The handle closes its file when destroyed; Close() does it earlier and
//   reports a failing close (a file system may report a lost write only then).
// - Linux keeps no share modes: other openers are not locked out.
//
// Ownership: the handle owns the system's handle of the file; it moves, it
// does not copy. Only the backend sees the system's handle (TNativeFile).
// Thread-safety: one handle belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/OSError.h"

namespace platform {

enum class TFileOpenMode {
  Read,          // existing file, reading only
  CreateNew,     // a new file, reading and writing; fails when the name exists
  CreateAlways,  // created or emptied, reading and writing
};

enum class TFileSeekOrigin { Begin, Current, End };

class TFileHandle {
 public:
  TFileHandle() = default;
  ~TFileHandle();
  TFileHandle(TFileHandle&& other) noexcept;
  TFileHandle& operator=(TFileHandle&& other) noexcept;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  static TFileHandle Open(const std::string& path, TFileOpenMode mode);

  bool IsOpen() const { return native_ != kClosed; }
  std::size_t Read(void* buffer, std::size_t count);
  void Write(const void* buffer, std::size_t count);
  std::int64_t Seek(std::int64_t offset, TFileSeekOrigin origin);
  std::int64_t Size() const;
  // Puts the file's data on the disk (survives a power cut).
  void Flush();
  // Starts writing a range of the file to the disk without waiting, so that
  // a later Flush() has less left to wait for. A hint: never raises.
  void StartWriteBack(std::int64_t offset, std::int64_t count) noexcept;
  void Close();
  // A second handle on the same open file (same position, same locks); the
  // file stays open until both are closed. Raises EOSError.
  TFileHandle Duplicate() const;

 private:
  // Each backend's own access to the system's handle (platform/NativeFile.h).
  friend struct TNativeFile;
  static constexpr std::intptr_t kClosed = -1;
  explicit TFileHandle(std::intptr_t native) : native_(native) {}
  std::intptr_t native_ = kClosed;
};

}  // namespace platform
