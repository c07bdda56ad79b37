// Process: starting programs and looking at processes.
//
// - SplitCommandLine: the words of a command line the way the shell of the
//   other system splits them: blanks separate words, double quotes group
//   blanks into a word and are removed ("a  b" -> a, b).
// - ProcessStartTime: when a process started (clock ticks since boot, field
//   22 of /proc/<pid>/stat); 0 when there is no such process or it has
//   already ended (a zombie). A pid plus its start time names one process
//   for good, even after the pid is reused.
// - SpawnDetached: runs a program in a new session, not a child of the
//   caller (double fork), standard streams on /dev/null, working folder "/",
//   signal mask and SIGPIPE/SIGCHLD reset; reports its pid or why exec failed.
// - FindProgram / TChildProcess::Launch: run a program by bare name, found
//   in the program folder, then the current folder, then PATH, with its
//   output going nowhere, and wait for it in short steps.
//
// Everything is safe to call from any thread (between fork and exec only
// async-signal-safe calls are made). A TChildProcess belongs to one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& line);

std::uint64_t ProcessStartTime(int pid);

// argv[0] is the program's path. extra_env: "NAME=value" texts added to (and
// overriding) the caller's environment. Returns 0 and sets *pid, or errno.
int SpawnDetached(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                  int* pid);

// Full path of an executable file, searched as described above; "" if none.
std::string FindProgram(const std::string& name);

class TChildProcess {
 public:
  // Starts name (searched with FindProgram) with the words of parameters.
  // nullptr when it cannot be found or started; *error then holds errno.
  static std::unique_ptr<TChildProcess> Launch(const std::string& name,
                                               const std::string& parameters, int* error);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // True once the process has ended (within timeout).
  bool WaitFor(std::chrono::milliseconds timeout);
  int Pid() const { return pid_; }
  // The exit code once ended (-1 when killed by a signal or still running).
  int ExitCode() const { return exit_code_; }

 private:
  explicit TChildProcess(int pid) : pid_(pid) {}
  int pid_;
  bool ended_ = false;
  int exit_code_ = -1;
  void* process_ = nullptr;  // the process handle, where the system has one
};

}  // namespace platform
