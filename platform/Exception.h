// Exception: the base of the program's own errors.
//
// Every failure is an exception carrying a message. Our classes derive from
// Exception, which also knows its class name, so error reports can name the
// class ("Raised exception EDBNotInitialization with message: ...").
// EAbort is the silent class: it cancels an operation and is never reported.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  virtual const char* ClassName() const noexcept { return "Exception"; }
  // A stack trace when one was captured; nothing in this program captures
  // them, so it is normally empty.
  virtual std::string StackTrace() const { return {}; }
};

// Declares class Name deriving from Base with ClassName() == "Name".
#define OXBRIN_DECLARE_EXCEPTION(Name, Base)                          \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const noexcept override { return #Name; } \
  }

OXBRIN_DECLARE_EXCEPTION(EAbort, Exception);

// The class name of any exception: ClassName() for ours, the demangled type
// name for the standard library's and others'.
std::string ExceptionClassName(const std::exception& e);
