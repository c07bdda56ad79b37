/*
 * Finds programs by name and starts them, either as children the caller waits for (Launch) or
 * detached through a double fork (SpawnDetached). Both build the argument and environment arrays
 * before fork, prepare the child's descriptors and execve; a failed exec writes errno to
 * descriptor 3, a close-on-exec pipe end, so the parent reads either that number or end of file,
 * which means the exec succeeded. ProcessStartTime reads a process's start time from /proc,
 * letting a pid be told apart from a later process that reuses it.
 */
#include "platform/scm/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/ProgramFolder.h"
#include "platform/scm/posix/ScmRecord.h"
#include "platform/scm/posix/Spawn.h"

extern char** environ;

namespace platform {
namespace {

// A TChildProcess's handle is its pid.
pid_t Pid(std::intptr_t native) { return static_cast<pid_t>(native); }

// Argument and environment arrays built before fork, so the child only
// reads memory.
struct TExecImage {
  // argv and envp point into the strings of args and env, so the image must outlive the exec and
  // the strings must not change after Build.
  std::vector<std::string> args, env;
  std::vector<char*> argv, envp;
  void Build(const std::vector<std::string>& a, const std::vector<std::string>& extra) {
    args = a;
    for (char** e = environ; e && *e; ++e) {
      std::string s(*e);
      auto eq = s.find('=');
      bool overridden = false;
      for (const auto& x : extra) {
        auto xe = x.find('=');
        // An inherited entry is dropped when extra holds the same name: PATH=/bin with extra
        // PATH=/x leaves only PATH=/x. Entries without '=' are always kept.
        if (eq != std::string::npos && xe == eq && s.compare(0, eq, x, 0, xe) == 0) {
          overridden = true;
        }
      }
      if (!overridden) env.push_back(s);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
  }
};

void WriteInt(int fd, int v) {
  ssize_t n;
  do {
    n = ::write(fd, &v, sizeof v);
  } while (n < 0 && errno == EINTR);
}

// Returns false on error or on end of file before all bytes arrived, which is how a closed pipe
// with nothing written reads.
bool ReadInt(int fd, int* v) {
  std::size_t got = 0;
  char* p = reinterpret_cast<char*>(v);
  while (got < sizeof *v) {
    ssize_t n = ::read(fd, p + got, sizeof *v - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// In the child: streams on /dev/null, report fd kept as 3 (close-on-exec),
// everything else closed, signals reset. Async-signal-safe calls only.
void PrepareChild(int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  // The mask and handlers are inherited from the parent, which may block signals; the program
  // starts with none blocked.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
  int null_fd = ::open("/dev/null", O_RDWR);
  // Both descriptors are copied to 10 or above first, so the dup2 calls onto 0 to 3 cannot close
  // an original that sits on a low number, e.g. a report_fd of 1.
  int rep = ::fcntl(report_fd, F_DUPFD_CLOEXEC, 10);
  int nul = null_fd >= 0 ? ::fcntl(null_fd, F_DUPFD, 10) : -1;
  if (nul >= 0) {
    ::dup2(nul, 0);
    ::dup2(nul, 1);
    ::dup2(nul, 2);
  }
  // dup2 clears close-on-exec on the copy, so it is set again: a successful exec must close
  // descriptor 3.
  if (rep >= 0) {
    ::dup2(rep, 3);
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
  }
  ::close_range(4, ~0U, 0);
}

}  // namespace

std::uint64_t ProcessStartTime(pid_t pid) {
  if (pid <= 0) return 0;
  std::string text;
  if (!scm::detail::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &text)) return 0;
  auto rp = text.rfind(')');
  // The command name in parentheses may hold spaces or parentheses, so parsing starts after the
  // last ')'.
  if (rp == std::string::npos || rp + 2 >= text.size()) return 0;
  // After ") " come the fields from the third on: state is field 3,
  // starttime field 22.
  std::size_t pos = rp + 2;
  char state = text[pos];
  // Zombie or dead processes read as 0, like a missing one.
  if (state == 'Z' || state == 'X' || state == 'x') return 0;
  int field = 3;
  while (field < 22) {
    pos = text.find(' ', pos);
    if (pos == std::string::npos) return 0;
    ++pos;
    ++field;
  }
  return std::strtoull(text.c_str() + pos, nullptr, 10);
}

// Returns 0 and sets *pid to the program's pid, or an errno value. The middle child starts a new
// session, forks the program, reports its pid or -errno and exits; the parent reaps it, so the
// program is left with no waiting parent here.
int SpawnDetached(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                  pid_t* pid) {
  if (argv.empty()) return EINVAL;
  TExecImage img;
  img.Build(argv, extra_env);
  // Two reports, a pipe each: the middle child's pid of the program and the
  // program's failed exec. They run at the same time, so one pipe could
  // deliver the exec's errno first, read then as the pid.
  int pid_fds[2], exec_fds[2];
  if (::pipe2(pid_fds, O_CLOEXEC) != 0) return errno;
  if (::pipe2(exec_fds, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(pid_fds[0]);
    ::close(pid_fds[1]);
    return e;
  }
  pid_t first = ::fork();
  if (first < 0) {
    int e = errno;
    for (int fd : {pid_fds[0], pid_fds[1], exec_fds[0], exec_fds[1]}) ::close(fd);
    return e;
  }
  if (first == 0) {
    ::setsid();
    pid_t second = ::fork();
    if (second == 0) {
      PrepareChild(exec_fds[1]);
      if (::chdir("/") != 0) {
        // "/" always exists; nothing to do about a failure here.
      }
      ::execve(img.argv[0], img.argv.data(), img.envp.data());
      WriteInt(3, errno);
      ::_exit(127);
    }
    WriteInt(pid_fds[1], second < 0 ? -errno : second);
    ::_exit(0);
  }
  ::close(pid_fds[1]);
  ::close(exec_fds[1]);
  int status = 0;
  // Reaps the middle child so it does not stay a zombie.
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  int child = 0, exec_err = 0;
  int result = 0;
  // Nothing read: the middle child exited without writing.
  if (!ReadInt(pid_fds[0], &child)) {
    result = ECHILD;
  } else if (child < 0) {
    result = -child;
  } else if (ReadInt(exec_fds[0], &exec_err)) {  // end of file: the exec took place
    result = exec_err ? exec_err : ENOEXEC;
  } else {
    *pid = child;
  }
  ::close(pid_fds[0]);
  ::close(exec_fds[0]);
  return result;
}

std::string FindProgram(const std::string& name) {
  auto usable = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return usable(name) ? name : std::string();
  std::vector<std::string> folders{ProgramFolder()};
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) folders.emplace_back(cwd);
  if (const char* path = std::getenv("PATH")) {
    std::string p(path);
    std::size_t pos = 0;
    while (pos <= p.size()) {
      auto end = p.find(':', pos);
      if (end == std::string::npos) end = p.size();
      // An empty PATH entry means the current folder: "/bin::/usr/bin" searches /bin, . and
      // /usr/bin, and a trailing colon adds a final ".".
      folders.push_back(end == pos ? std::string(".") : p.substr(pos, end - pos));
      pos = end + 1;
    }
  }
  for (const auto& f : folders) {
    std::string full = JoinPath(f, name);
    if (usable(full)) return full;
  }
  return {};
}

std::unique_ptr<TChildProcess> TChildProcess::Launch(const std::string& name,
                                                     const std::string& parameters, int* error) {
  *error = 0;
  std::string path = FindProgram(name);
  if (path.empty()) {
    *error = ENOENT;
    return nullptr;
  }
  std::vector<std::string> argv{path};
  for (auto& w : SplitCommandLine(parameters)) argv.push_back(w);
  TExecImage img;
  img.Build(argv, {});
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *error = errno;
    return nullptr;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    *error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return nullptr;
  }
  if (pid == 0) {
    PrepareChild(fds[1]);
    ::execve(img.argv[0], img.argv.data(), img.envp.data());
    WriteInt(3, errno);
    ::_exit(127);
  }
  ::close(fds[1]);
  int exec_err = 0;
  // True only when the child wrote an errno, i.e. the exec failed.
  bool failed = ReadInt(fds[0], &exec_err);
  ::close(fds[0]);
  std::unique_ptr<TChildProcess> child(new TChildProcess(pid));
  if (failed) {
    // The failed child exits with 127 at once; waiting up to 1 s reaps it before the object is
    // destroyed.
    child->WaitFor(std::chrono::milliseconds(1000));
    *error = exec_err ? exec_err : ENOEXEC;
    return nullptr;
  }
  return child;
}

TChildProcess::~TChildProcess() {
  // A child still running here is not waited for.
  if (!ended_) {
    // Not waited for: reap it if it has ended, otherwise leave it running.
    int status = 0;
    ::waitpid(Pid(native_), &status, WNOHANG);
  }
}

bool TChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  if (ended_) return true;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(Pid(native_), &status, WNOHANG);
    // ECHILD counts as ended, e.g. when the process was already reaped elsewhere; the exit code
    // then stays -1, as it does after a signal.
    if (r == Pid(native_) || (r < 0 && errno == ECHILD)) {
      ended_ = true;
      if (r == Pid(native_) && WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Polls every 2 ms; a zero timeout makes a single check.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace platform
