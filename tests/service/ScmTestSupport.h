// Test support for the service layer: a private registry folder per test,
// the paths of the helper programs, running a program and reading its
// output, a free loopback port, and a clean-up that ends every service
// process the test left running.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "platform/scm/Scm.h"
#include "platform/scm/posix/ScmRecord.h"
#include "platform/scm/posix/Spawn.h"

// Points OXBRIN_SCM_DIR at a fresh folder for its lifetime; on the way out
// kills what still runs there.
class TScopedRegistry {
 public:
  TScopedRegistry() {
    const char* old = std::getenv("OXBRIN_SCM_DIR");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    folder_ = dir_ / "scm";
    ::setenv("OXBRIN_SCM_DIR", folder_.c_str(), 1);
  }
  ~TScopedRegistry() {
    KillAll();
    if (had_old_) {
      ::setenv("OXBRIN_SCM_DIR", old_.c_str(), 1);
    } else {
      ::unsetenv("OXBRIN_SCM_DIR");
    }
  }
  const std::string& folder() const { return folder_; }
  // A folder for the test's own files (program copies, settings files).
  std::string Scratch(const std::string& name) const {
    std::string p = dir_ / name;
    std::filesystem::create_directories(p);
    return p;
  }
  // The pid recorded for a service (0 when none).
  int PidOf(const std::string& key) const {
    platform::scm::detail::TRecord r;
    if (!platform::scm::detail::ReadRecordFile(folder_ + "/" + key + ".state", &r)) return 0;
    return static_cast<int>(platform::scm::detail::GetU32(r, "Pid"));
  }
  void KillAll() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) {
      if (e.path().extension() != ".state") continue;
      platform::scm::detail::TRecord r;
      if (!platform::scm::detail::ReadRecordFile(e.path().string(), &r)) continue;
      int pid = static_cast<int>(platform::scm::detail::GetU32(r, "Pid"));
      auto start = platform::scm::detail::GetU64(r, "PidStart");
      if (pid > 0 && pid != ::getpid() && start != 0 && platform::ProcessStartTime(pid) == start) {
        ::kill(pid, SIGKILL);
      }
    }
  }

 private:
  TempDir dir_;
  std::string folder_;
  std::string old_;
  bool had_old_ = false;
};

struct TRunResult {
  int exit_code = -1;
  std::string out;
};

// Runs a command line through the shell; its standard output is captured.
inline TRunResult RunCommand(const std::string& command) {
  TRunResult r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A loopback port nobody listens on right now.
inline int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Copies the stand-in agent into folder with an Oxbrin.ini of the given
// service names and HTTP port (0: no port), as it sits on a real machine.
inline std::string PlaceAgent(const std::string& folder, const std::string& service_name,
                              const std::string& display_name = "",
                              const std::string& description = "", int port = 0,
                              const std::string& address = "127.0.0.1") {
  std::string exe = folder + "/Oxbrin";
  std::filesystem::copy_file(OXBRIN_AGENT_PATH, exe,
                             std::filesystem::copy_options::overwrite_existing);
  std::string ini = "[HTTPServer]\r\nServerAddr=" + address +
                    "\r\nServerPort=" + (port ? std::to_string(port) : std::string()) +
                    "\r\n[Service]\r\nServiceName=" + service_name +
                    "\r\nServiceDisplayName=" + display_name +
                    "\r\nServiceDescription=" + description + "\r\n";
  WriteFileBytes(folder + "/Oxbrin.ini", ini);
  return exe;
}
