// TToolProcess: oxbrin-photos (or another program) as a child process for
// tests: its program folder named by OXBRIN_PROGRAM_DIR, its standard output
// read through a pipe or a terminal, its standard error kept in a file in
// that folder. A child still running when the object goes is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/TempDir.h"

extern char** environ;

// The tool as a child process whose program folder is folder; standard
// output through a pipe (or a terminal), standard error into a file.
class TToolProcess {
 public:
  TToolProcess(const std::string& program, const std::string& folder,
               const std::vector<std::string>& args, bool terminal) {
    std::vector<std::string> argv_s = {program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s = {"OXBRIN_PROGRAM_DIR=" + folder, "PATH=/usr/bin:/bin"};
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("ASAN_", 0) == 0 || v.rfind("LSAN_", 0) == 0 || v.rfind("UBSAN_", 0) == 0)
        env_s.push_back(v);
    }
    std::vector<char*> argv, envp;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env_s) envp.push_back(s.data());
    envp.push_back(nullptr);
    err_path_ = folder + "/tool-stderr.txt";

    if (terminal) {
      winsize ws{};
      ws.ws_col = 100;
      ws.ws_row = 30;
      pid_ = ::forkpty(&fd_, nullptr, nullptr, &ws);
      if (pid_ == 0) {
        const int e = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(e, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
      }
      return;
    }
    int p[2];
    if (::pipe(p) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    posix_spawn_file_actions_addclose(&fa, p[0]);
    posix_spawn_file_actions_addopen(&fa, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[1]);
    fd_ = p[0];
  }
  ~TToolProcess() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  // Reads output until text has appeared in it (or the output ended).
  bool ReadUntil(const std::string& text) {
    while (out_.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Reads the next whole line of output (without its end) within timeout_ms;
  // false at the end of the output or when none came in time.
  bool ReadLine(std::string& line, int timeout_ms) {
    for (;;) {
      const std::size_t end = out_.find('\n', line_pos_);
      if (end != std::string::npos) {
        line = out_.substr(line_pos_, end - line_pos_);
        line_pos_ = end + 1;
        return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0) return false;
      if (!ReadSome()) return false;
    }
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  pid_t Pid() const { return pid_; }
  // Waits at most timeout_ms for the end; false when it is still running.
  bool WaitFor(int timeout_ms, int& exit_code) {
    for (int waited = 0;; waited += 10) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        waited_ = true;
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        while (ReadSome()) {
        }
        return true;
      }
      if (waited >= timeout_ms) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0 && !ReadSome()) ::usleep(10000);
    }
  }
  // Reads the rest of the output; the exit code (-1 when killed).
  int Wait() {
    while (ReadSome()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Out() const { return out_; }
  std::string Err() const { return ReadFileBytes(err_path_); }

 private:
  bool ReadSome() {
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;  // end of output (EIO on a terminal whose child left)
    out_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  bool waited_ = false;
  std::string out_;
  std::size_t line_pos_ = 0;
  std::string err_path_;
};
