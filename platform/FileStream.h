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
  // Creates a new file for writing. A name that exists already is refused
  // (EFCreateError with EEXIST): what another writer put there stays.
  static TFileStream Create(const std::string& path);
  // Creates the file, or, when another writer made it first, opens it for
  // appending; created tells which happened.
  static TFileStream OpenOrCreate(const std::string& path, bool& created);

  TFileStream(TFileStream&& other) noexcept;
  TFileStream& operator=(TFileStream&& other) noexcept;
  ~TFileStream();

  // Writes all bytes in one call where the system allows; raises on failure.
  void Write(const void* data, std::size_t size);
  void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
  const std::string& Path() const { return path_; }
  // The file's size now; raises EOSError when it cannot be read.
  std::uint64_t Size() const;
  // The last count bytes of the file, fewer when it is shorter; raises
  // EOSError when they cannot be read.
  std::string Tail(std::size_t count) const;
  // The bytes this stream has put into the file, a write that failed half
  // way included.
  std::uint64_t Written() const { return written_; }

 private:
  TFileStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
  std::uint64_t written_ = 0;
};

// Creates a folder with all missing parents; false when that fails.
bool ForceDirectories(const std::string& path);

}  // namespace platform
