// Process: starting programs by name and waiting for them.
//
// - SplitCommandLine: the words of a command line the way the shell of the
//   other system splits them: blanks separate words, double quotes group
//   blanks into a word and are removed ("a  b" -> a, b).
// - FindProgram / TChildProcess::Launch: run a program by bare name, found
//   in the program folder, then the current folder, then PATH, with its
//   output going nowhere, and wait for it in short steps. A launch that
//   fails gives the system's error number (SystemErrorText, OSError.h).
//
// Everything is safe to call from any thread. A TChildProcess belongs to
// one thread; it owns the system's handle of its process.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& line);

// Full path of an executable file, searched as described above; "" if none.
std::string FindProgram(const std::string& name);

class TChildProcess {
 public:
  // Starts name (searched with FindProgram) with the words of parameters.
  // nullptr when it cannot be found or started; *error then holds the
  // system's error number.
  static std::unique_ptr<TChildProcess> Launch(const std::string& name,
                                               const std::string& parameters, int* error);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // True once the process has ended (within timeout).
  bool WaitFor(std::chrono::milliseconds timeout);
  // The exit code once ended (-1 when killed by a signal or still running).
  int ExitCode() const { return exit_code_; }

 private:
  explicit TChildProcess(std::intptr_t native) : native_(native) {}
  std::intptr_t native_;  // the backend's handle of the process
  bool ended_ = false;
  int exit_code_ = -1;
};

}  // namespace platform
