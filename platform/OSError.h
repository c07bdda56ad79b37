// EOSError: a failure the operating system reported, the one error class of
// every backend of this layer.
//
// - Code() is the failing call's number. Calls on files and folders give the
//   C library's error numbers, the same names on every system (std::errc;
//   a backend whose system has codes of its own maps them); the service
//   manager gives its own error codes (platform::scm::ScErrorMessage).
// - what() is the system's text for it, as the backend produced it.
// - EFOpenError / EFCreateError / EWriteError name the file step that failed.
// - SystemErrorText() is the system's text for a file error number;
//   RaiseOSError() raises EOSError with it.
//
// Pure values and functions: any thread.
#pragma once

#include <string>
#include <system_error>

#include "platform/Exception.h"

namespace platform {

class EOSError : public Exception {
 public:
  EOSError(const std::string& message, int code) : Exception(message), code_(code) {}
  const char* ClassName() const noexcept override { return "EOSError"; }
  int Code() const noexcept { return code_; }
  // True when the error means the disk (or the user's quota) is full.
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

// The file errors callers tell apart.
inline constexpr int kErrorNameTaken = static_cast<int>(std::errc::file_exists);
inline constexpr int kErrorNotFound = static_cast<int>(std::errc::no_such_file_or_directory);

std::string SystemErrorText(int code);
[[noreturn]] void RaiseOSError(int code);

}  // namespace platform
