// scm_bench: what a service state query and a start/stop cycle of the
// stand-in agent cost, in a private registry.
//
// status query: ServiceStatusText of the running agent, the whole call the
// status worker makes every 500 ms (open manager, open service, query, the
// process check, close), 1000 times. Reference in the same run: reading the
// service's run-time record alone (open, read, close of one small file),
// the least any query has to do.
// start/stop: 20 cycles of StartServiceByName + StopServiceByName(wait) of
// the stand-in agent (a real process each time).
//
// The agent is taken from the bench's own folder (<build>/bin/Oxbrin) and
// copied into a temporary folder with its own Oxbrin.ini.
//
// Last line: scm_bench: status_query_us=X start_stop_ms=Y
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "platform/scm/Scm.h"
#include "platform/scm/posix/ScmRecord.h"
#include "service/ServiceWork.h"

namespace fs = std::filesystem;
using namespace platform::scm;
using Clock = std::chrono::steady_clock;

namespace {

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::string agent = platform::JoinPath(platform::ProgramFolder(), "Oxbrin");
  if (!fs::exists(agent)) {
    std::fprintf(stderr, "scm_bench: %s not found (build the Oxbrin target)\n", agent.c_str());
    return 1;
  }
  std::string tmpl = (fs::temp_directory_path() / "scm-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const std::string root = tmpl;
  ::unsetenv("OXBRIN_PROGRAM_DIR");
  ::setenv("OXBRIN_SCM_DIR", (root + "/scm").c_str(), 1);
  fs::create_directories(root + "/agent");
  fs::copy_file(agent, root + "/agent/Oxbrin");
  std::ofstream(root + "/agent/Oxbrin.ini") << "[Service]\r\nServiceName=bench\r\n";
  const std::string name = "OxbrinService_bench";
  {
    ScHandle m = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    ScHandle s = m ? ScCreateService(m.get(), name, "", SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                     SERVICE_ERROR_NORMAL, "\"" + root + "/agent/Oxbrin\"")
                   : nullptr;
    if (!s) {
      std::fprintf(stderr, "scm_bench: cannot register the agent: %s\n",
                   ScErrorMessage(ScGetLastError()).c_str());
      return 1;
    }
  }
  if (!StartServiceByName(name, "")) {
    std::fprintf(stderr, "scm_bench: the agent did not start\n");
    return 1;
  }

  constexpr int kQueries = 1000;
  std::vector<double> query_us, ref_us;
  const std::string state_file = root + "/scm/oxbrinservice_bench.state";
  int wrong = 0;
  for (int i = 0; i < kQueries; ++i) {
    auto t0 = Clock::now();
    std::string text = ServiceStatusText(name);
    auto t1 = Clock::now();
    platform::scm::detail::TRecord r;
    platform::scm::detail::ReadRecordFile(state_file, &r);
    auto t2 = Clock::now();
    wrong += text != "SERVICE_RUNNING";
    query_us.push_back(Micros(t1 - t0));
    ref_us.push_back(Micros(t2 - t1));
  }
  StopServiceByName(name, true);

  constexpr int kCycles = 20;
  std::vector<double> cycle_ms;
  int failed = 0;
  for (int i = 0; i < kCycles; ++i) {
    auto t0 = Clock::now();
    failed += !StartServiceByName(name, "");
    failed += !StopServiceByName(name, true);
    cycle_ms.push_back(Micros(Clock::now() - t0) / 1000.0);
  }

  double query_mean = 0, cycle_mean = 0;
  for (double v : query_us) query_mean += v / kQueries;
  for (double v : cycle_ms) cycle_mean += v / kCycles;
  std::printf(
      "status query: mean %.1f us, median %.1f us; record read alone: median %.1f us "
      "(ratio %.1f)\n",
      query_mean, Median(query_us), Median(ref_us), Median(query_us) / Median(ref_us));
  std::printf("start+stop: mean %.1f ms, median %.1f ms over %d cycles\n", cycle_mean,
              Median(cycle_ms), kCycles);
  if (wrong || failed) {
    std::printf("unexpected: %d wrong state texts, %d failed starts or stops\n", wrong, failed);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  std::printf("scm_bench: status_query_us=%.1f start_stop_ms=%.1f\n", query_mean, cycle_mean);
  return wrong || failed ? 1 : 0;
}
