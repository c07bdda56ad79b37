// TFileStream: a file opened for appending bytes, as the log engine keeps its
// daily files.
//
// Sharing: while a stream is open, other streams (in this or another
// process) that ask for write access to the same file are refused; readers
// are not affected. On Linux this is an advisory lock (flock), so programs
// that do not ask are not stopped.
//
// Errors raise EFOpenError / EFCreateError ("Cannot open file "<path>".
// <reason>") or EWriteError; each carries the operating system's error code
// (errno here). Not thread-safe: one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace platform {

class EOSError : public Exception {
 public:
  EOSError(const std::string& message, int code) : Exception(message), code_(code) {}
  const char* ClassName() const noexcept override { return "EOSError"; }
  int Code() const noexcept { return code_; }
  // True when the error means the disk is full.
  bool DiskFull() const noexcept;

 private:
  int code_;
};

#define OXBRIN_DECLARE_OS_EXCEPTION(Name)                             \
  class Name : public EOSError {                                      \
   public:                                                            \
    using EOSError::EOSError;                                         \
    const char* ClassName() const noexcept override { return #Name; } \
  }
OXBRIN_DECLARE_OS_EXCEPTION(EFOpenError);
OXBRIN_DECLARE_OS_EXCEPTION(EFCreateError);
OXBRIN_DECLARE_OS_EXCEPTION(EWriteError);

class TFileStream {
 public:
  // Opens an existing file for writing, positioned at its end.
  static TFileStream OpenForAppend(const std::string& path);
  // Creates a new file (an existing one is truncated) for writing.
  static TFileStream Create(const std::string& path);

  TFileStream(TFileStream&& other) noexcept;
  TFileStream& operator=(TFileStream&& other) noexcept;
  ~TFileStream();

  // Writes all bytes in one call where the system allows; raises on failure.
  void Write(const void* data, std::size_t size);
  void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
  const std::string& Path() const { return path_; }

 private:
  TFileStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// Creates a folder with all missing parents; false when that fails.
bool ForceDirectories(const std::string& path);

}  // namespace platform
