// scm_test_helper: a small service program and a query loop for the service
// layer's tests.
//
//   scm_test_helper service MODE [FILE]   (started by the manager)
//     normal       start pending, running, stops on the stop control
//     ignore-stop  runs, accepts the stop control and ignores it
//     exit-early   reports start pending, then ends without another report
//     slow-start   reports start pending with a wait hint of 10 minutes, then
//                  nothing more until the stop control
//     flap COUNT   reports COUNT statuses with checkpoint == wait hint, then
//                  runs normally
//     FILE: the service's start arguments are written there, one a line
//   scm_test_helper query-loop NAME COUNT
//     queries NAME COUNT times; exit 0 when every answer was whole
//     (a known state, checkpoint equal to the wait hint), 1 otherwise
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/scm/Scm.h"

using namespace platform::scm;

namespace {

int RunService(const std::vector<std::string>& argv) {
  std::string mode = argv.size() > 2 ? argv[2] : "normal";
  std::string name;
  std::vector<std::string> args;
  if (!ScStartedAsService(&name, &args)) return 3;
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  std::unique_ptr<TServiceStatusHandle> h;
  h = ScRegisterServiceCtrlHandler(name, [&](std::uint32_t control) {
    if (control != SERVICE_CONTROL_STOP || mode == "ignore-stop") return;
    ScSetServiceStatus(h.get(), OwnProcessStatus(SERVICE_STOP_PENDING, 1, 20, 0));
    std::lock_guard lock(mu);
    stop = true;
    cv.notify_all();
  });
  if (!h) return 4;
  if (mode == "normal" && argv.size() > 3) {
    std::ofstream out(argv[3]);
    for (const auto& a : args) out << a << '\n';
  }
  const std::uint32_t hint = mode == "flap" ? 1 : mode == "slow-start" ? 600000 : 20;
  ScSetServiceStatus(h.get(), OwnProcessStatus(SERVICE_START_PENDING, 1, hint,
                                               mode == "slow-start" ? SERVICE_ACCEPT_STOP : 0));
  if (mode == "slow-start") {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return stop; });
    ScSetServiceStatus(h.get(), OwnProcessStatus(SERVICE_STOPPED, 0, 0, 0));
    h.reset();
    return 0;
  }
  if (mode == "exit-early") {
    h.reset();
    std::_Exit(0);
  }
  if (mode == "flap") {
    int count = argv.size() > 3 ? std::atoi(argv[3].c_str()) : 1000;
    for (int i = 1; i <= count; ++i) {
      ScSetServiceStatus(
          h.get(),
          OwnProcessStatus(i % 2 ? SERVICE_START_PENDING : SERVICE_CONTINUE_PENDING,
                           static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i), 0));
    }
  }
  ScSetServiceStatus(h.get(), OwnProcessStatus(SERVICE_RUNNING, 0, 0, SERVICE_ACCEPT_STOP));
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return stop; });
  }
  ScSetServiceStatus(h.get(), OwnProcessStatus(SERVICE_STOPPED, 0, 0, 0));
  h.reset();
  return 0;
}

int QueryLoop(const std::string& name, int count) {
  ScHandle m = ScOpenSCManager("", "", SC_MANAGER_CONNECT);
  if (!m) return 2;
  int bad = 0;
  for (int i = 0; i < count; ++i) {
    ScHandle s = ScOpenService(m.get(), name, SERVICE_QUERY_STATUS);
    SERVICE_STATUS st;
    if (!s || !ScQueryServiceStatus(s.get(), &st)) {
      ++bad;
      continue;
    }
    if (st.dwCurrentState < SERVICE_STOPPED || st.dwCurrentState > SERVICE_PAUSED ||
        st.dwCheckPoint != st.dwWaitHint) {
      ++bad;
    }
  }
  if (bad) std::fprintf(stderr, "%d of %d answers were not whole\n", bad, count);
  return bad ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv, argv + argc);
  if (a.size() >= 2 && a[1] == "service") return RunService(a);
  if (a.size() == 4 && a[1] == "query-loop") return QueryLoop(a[2], std::atoi(a[3].c_str()));
  std::fprintf(stderr, "usage: scm_test_helper service MODE [FILE] | query-loop NAME COUNT\n");
  return 2;
}
