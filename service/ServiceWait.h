// ServiceWait: waiting for a service to reach a state.
//
// The loop reads the status, and while the state differs from the target it
// remembers the checkpoint, sleeps for the service's own wait hint (through
// platform::Clock(), so tests run it on a ManualClock), reads again and stops
// when the checkpoint fell. It never hangs:
// - a steady state (stopped, running, paused) other than the target that
//   holds for SteadySettle ends the wait (a failed start, a refused stop);
//   while steady it reads every SteadyPoll;
// - a pending state whose checkpoint and state do not change for NoProgress
//   ends the wait; one sleep is never longer than NoProgress;
// - a pending state with a wait hint of 0 is read again after 1 ms;
// - a termination signal (platform/TerminationSignals.h) ends it within
//   50 ms, whatever the wait hint.
// The result is whether the last state read is the target.
//
// Thread-safety: WaitForServiceState runs on the calling thread; the limits
// are process-wide and may be set from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/scm/ScmTypes.h"

struct TServiceWaitLimits {
  std::chrono::milliseconds NoProgress{60000};
  std::chrono::milliseconds SteadySettle{1000};
  std::chrono::milliseconds SteadyPoll{50};
};

TServiceWaitLimits ServiceWaitLimits();
void SetServiceWaitLimits(const TServiceWaitLimits& limits);

// query reads the current status; false ends the wait.
bool WaitForServiceState(const std::function<bool(platform::scm::SERVICE_STATUS*)>& query,
                         std::uint32_t target);
