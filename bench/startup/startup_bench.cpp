// startup_bench: how long OxbrinGUI takes from process start to its window on
// screen, and its resident memory then, against bare_window (a bare Qt window
// of our own) measured in the same run. Both programs report through the
// start-up probe: the bench starts a program, waits for "startup-probe:
// shown", reads its VmRSS, asks it to close its window, and waits for the
// process to end (which must take less than a second).
//
// Usage: startup_bench [runs]   (default 7 runs of each, after one warm-up)
// Last line: "startup_bench: time_ratio=X rss_ratio=Y" (medians, OxbrinGUI
// over bare_window; below 1.3 each is the goal).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct TRun {
  double shown_ms = 0;
  double close_ms = 0;
  long rss_kb = 0;
};

long VmRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TRun RunOnce(const std::string& program, const std::vector<std::string>& env) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, in_pipe[1]);
  posix_spawn_file_actions_addclose(&fa, out_pipe[0]);
  std::vector<std::string> env_copy = env;
  std::vector<char*> envp;
  for (auto& s : env_copy) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string prog = program;
  char* argv[] = {prog.data(), nullptr};

  TRun r;
  pid_t pid = 0;
  const auto t0 = Clock::now();
  if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data()) != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  posix_spawn_file_actions_destroy(&fa);
  close(in_pipe[0]);
  close(out_pipe[1]);

  std::string out;
  bool shown = false;
  while (!shown) {
    pollfd p{out_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    char buf[256];
    ssize_t n = read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    shown = out.find("startup-probe: shown") != std::string::npos;
  }
  const auto t_shown = Clock::now();
  if (!shown) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error(program + " did not show its window");
  }
  r.shown_ms = Ms(t_shown - t0);
  r.rss_kb = VmRssKb(pid);

  const auto t_close = Clock::now();
  if (write(in_pipe[1], "close\n", 6) != 6) throw std::runtime_error("cannot ask to close");
  int status = 0;
  waitpid(pid, &status, 0);
  r.close_ms = Ms(Clock::now() - t_close);
  close(in_pipe[1]);
  close(out_pipe[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(program + " did not end with exit code 0");
  }
  return r;
}

template <class F>
double Median(const std::vector<TRun>& runs, F field) {
  std::vector<double> v;
  for (const TRun& r : runs) v.push_back(static_cast<double>(field(r)));
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string bin = std::filesystem::path(platform::ExecutablePath()).parent_path().string();
  const std::string gui = bin + "/OxbrinGUI";
  const std::string bare = bin + "/bare_window";

  // A settings file like an administrator's, in a folder of the bench's own.
  std::string tmpl = (std::filesystem::temp_directory_path() / "startup-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string folder = tmpl;
  std::ofstream(folder + "/Oxbrin.ini")
      << "[HTTPServer]\nServerAddr=0.0.0.0\nServerPort=8085\nGUID=bench\nUseCorvenaSSH=1\n"
         "Debuglog=0\n[StdAgent]\nHost=127.0.0.1\nPort=8080\n[DBConnection]\nProtocol=TCPIP\n"
         "Server=127.0.0.1\nPort=3050\n[Service]\nServiceName=bench\n";

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("OXBRIN_", 0) == 0) continue;
    env.push_back(v);
  }
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!display && !std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("OXBRIN_STARTUP_PROBE=1");
  env.push_back("OXBRIN_PROGRAM_DIR=" + folder);

  int rc = 0;
  try {
    RunOnce(bare, env);  // warm-up: libraries and fonts into the page cache
    RunOnce(gui, env);
    std::vector<TRun> bare_runs, gui_runs;
    for (int i = 0; i < runs; ++i) {  // interleaved, so drifts hit both alike
      bare_runs.push_back(RunOnce(bare, env));
      gui_runs.push_back(RunOnce(gui, env));
    }
    auto shown = [](const TRun& r) { return r.shown_ms; };
    auto rss = [](const TRun& r) { return r.rss_kb; };
    auto closing = [](const TRun& r) { return r.close_ms; };
    std::printf("runs: %d each (medians)\n", runs);
    std::printf("bare_window: shown %.1f ms, rss %.0f KiB, closed in %.1f ms\n",
                Median(bare_runs, shown), Median(bare_runs, rss), Median(bare_runs, closing));
    std::printf(
        "OxbrinGUI:   shown %.1f ms, rss %.0f KiB, closed in %.1f ms (max %.1f ms)\n",
        Median(gui_runs, shown), Median(gui_runs, rss), Median(gui_runs, closing),
        std::max_element(gui_runs.begin(), gui_runs.end(), [](const TRun& a, const TRun& b) {
          return a.close_ms < b.close_ms;
        })->close_ms);
    std::printf("startup_bench: time_ratio=%.2f rss_ratio=%.2f\n",
                Median(gui_runs, shown) / Median(bare_runs, shown),
                Median(gui_runs, rss) / Median(bare_runs, rss));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_bench: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return rc;
}
