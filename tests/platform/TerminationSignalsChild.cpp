// A child program for TerminationSignalsTest. It loads the Firebird client
// library and makes it install its signal handlers (a failed attach to a
// closed loopback port does that), then reports on standard output.
//
//   termination_signals_child catch N   catch the signals, end after N of them
//   termination_signals_child plain     no catching; waits to be killed
//   termination_signals_child fork      catch, then print a forked child's mask
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/SharedLibrary.h"
#include "platform/TerminationSignals.h"

namespace {

using TAttach = long (*)(long*, short, const char*, unsigned*, short, const char*);

// Loads the client and makes it install its handlers. Returns false with a
// reason on standard error when the library is not there.
bool LoadClientLibrary() {
  std::string why;
  void* lib = platform::LoadSharedLibrary("libfbclient.so.2", &why);
  if (!lib) {
    std::fprintf(stderr, "load: %s\n", why.c_str());
    return false;
  }
  auto attach = reinterpret_cast<TAttach>(platform::FindSymbol(lib, "isc_attach_database", &why));
  if (!attach) {
    std::fprintf(stderr, "symbol: %s\n", why.c_str());
    return false;
  }
  long status[20] = {};
  unsigned handle = 0;
  attach(status, 0, "127.0.0.1/1:/nonexistent.fdb", &handle, 0, nullptr);
  return true;
}

std::string StatusLine(const char* name) {
  int fd = ::open("/proc/self/status", O_RDONLY);
  char buf[4096];
  ssize_t n = fd >= 0 ? ::read(fd, buf, sizeof buf - 1) : -1;
  if (fd >= 0) ::close(fd);
  if (n <= 0) return {};
  std::string text(buf, static_cast<std::size_t>(n));
  auto at = text.find(name);
  if (at == std::string::npos) return {};
  return text.substr(at, text.find('\n', at) - at);
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;
  if (mode == "catch" || mode == "fork") {
    platform::CatchTerminationSignals([&](int signal_number) {
      Say("signal " + std::to_string(signal_number) + " requested " +
          (platform::TerminationRequested() ? "yes" : "no"));
      std::lock_guard<std::mutex> lock(mutex);
      ++count;
      arrived.notify_all();
    });
  }
  if (!LoadClientLibrary()) return 3;
  Say(StatusLine("SigCgt:"));
  if (mode == "fork") {
    pid_t pid = ::fork();
    if (pid == 0) {
      Say(StatusLine("SigBlk:"));
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return 0;
  }
  Say("ready");
  if (mode == "plain") {
    for (;;) ::pause();
  }
  const int wanted = argc > 2 ? std::atoi(argv[2]) : 1;
  std::unique_lock<std::mutex> lock(mutex);
  arrived.wait(lock, [&] { return count >= wanted; });
  Say("done");
  return 0;
}
