/*
 * Keeps process-wide wait limits behind a mutex and polls a service's status through the caller's
 * query. Polling ends when the target state is reached, another state settles, progress stalls,
 * termination is requested or a query fails.
 */
#include "service/ServiceWait.h"

#include <algorithm>
#include <mutex>

#include "platform/Clock.h"
#include "platform/TerminationSignals.h"

using namespace platform::scm;
using std::chrono::milliseconds;

namespace {

std::mutex g_mu;
TServiceWaitLimits g_limits;

bool Pending(std::uint32_t state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
         state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
}

}  // namespace

TServiceWaitLimits ServiceWaitLimits() {
  std::lock_guard lock(g_mu);
  return g_limits;
}

void SetServiceWaitLimits(const TServiceWaitLimits& limits) {
  std::lock_guard lock(g_mu);
  g_limits = limits;
}

bool WaitForServiceState(const std::function<bool(SERVICE_STATUS*)>& query, std::uint32_t target) {
  // One copy per wait, so limits set meanwhile apply only to later waits.
  const TServiceWaitLimits limits = ServiceWaitLimits();
  auto& clock = platform::Clock();
  SERVICE_STATUS st;
  if (!query(&st)) return false;
  auto last_change = clock.Steady();
  while (st.dwCurrentState != target) {
    const bool steady = !Pending(st.dwCurrentState);
    const auto quiet = clock.Steady() - last_change;
    if (steady && quiet >= limits.SteadySettle) break;
    if (!steady && quiet >= limits.NoProgress) break;
    const std::uint32_t checkpoint = st.dwCheckPoint;
    const std::uint32_t state = st.dwCurrentState;
    milliseconds pause = steady ? limits.SteadyPoll : milliseconds(st.dwWaitHint);
    // Example with the default limits: a hint of 0 gives 1 ms and one of 90000 gives 60000.
    if (!steady) pause = std::clamp(pause, milliseconds(1), limits.NoProgress);
    clock.SleepForUnless(pause, [] { return platform::TerminationRequested(); });
    if (platform::TerminationRequested()) break;
    if (!query(&st)) break;
    // A falling checkpoint ends the wait; any change in checkpoint or state counts as progress and
    // restarts the quiet time.
    if (st.dwCheckPoint < checkpoint) break;
    if (st.dwCheckPoint != checkpoint || st.dwCurrentState != state) last_change = clock.Steady();
  }
  return st.dwCurrentState == target;
}
