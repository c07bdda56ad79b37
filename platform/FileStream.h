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
// (platform/OSError.h). Not thread-safe: one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/FileHandle.h"
#include "platform/OSError.h"

namespace platform {

class TFileStream {
 public:
  // Opens an existing file for writing, positioned at its end.
  static TFileStream OpenForAppend(const std::string& path);
  // Creates a new file for writing. A name that exists already is refused
  // (EFCreateError with kErrorNameTaken): what another writer put there
  // stays.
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
  TFileStream(TFileHandle file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}
  TFileHandle file_;
  std::string path_;
  std::uint64_t written_ = 0;
};

// Creates a folder with all missing parents; false when that fails.
bool ForceDirectories(const std::string& path);

}  // namespace platform
