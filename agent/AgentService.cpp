/*
 * Runs the process as the service. It registers a control handler, reports start pending,
 * optionally starts the debug-log HTTP server, reports running, then blocks until a stop control
 * or a termination signal sets the stop latch. Both routes go through stop_now, which reports stop
 * pending before waking the main thread. Teardown then unhooks the signal callback, stops the
 * server, reports stopped and releases the status handle. A port that cannot be bound ends the
 * start early with a service-specific exit code and return value 1.
 */
#include "agent/AgentService.h"

#include <atomic>

#include <condition_variable>
#include <mutex>

#include "agent/AgentSettings.h"
#include "agent/DebugLogServer.h"
#include "log/LogUnitEx.h"
#include "platform/TerminationSignals.h"
#include "platform/scm/Scm.h"

using namespace platform::scm;

namespace {

// The wait hint the agent gives while it starts and stops.
constexpr std::uint32_t kPendingHintMs = 100;

// A one-shot latch: once set it stays set, so a Wait that starts after Set returns at once.
class TStopSignal {
 public:
  void Set() {
    std::lock_guard lock(mu_);
    set_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return set_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

}  // namespace

int RunAgentService(const std::string& name, const std::vector<std::string>& args) {
  TStopSignal stop;
  // Declared before stop_now, which captures it by reference and reports through it.
  std::unique_ptr<TServiceStatusHandle> handle;
  auto stop_now = [&] {
    ScSetServiceStatus(handle.get(), OwnProcessStatus(SERVICE_STOP_PENDING, 1, kPendingHintMs));
    stop.Set();
  };
  handle = ScRegisterServiceCtrlHandler(name, [&](std::uint32_t control) {
    if (control == SERVICE_CONTROL_STOP) stop_now();
  });
  if (!handle) {
    LogToChannel("Service " + name + ": cannot connect to the service manager", ServiceLogName);
    return 1;
  }
  ScSetServiceStatus(handle.get(), OwnProcessStatus(SERVICE_START_PENDING, 1, kPendingHintMs));
  std::string arg_text;
  // Starts at index 1, skipping the first entry; for {"a", "-x", "-y"} the log reads ", arguments:
  // -x -y", and a single entry adds nothing.
  for (std::size_t i = 1; i < args.size(); ++i) arg_text += " " + args[i];
  LogToChannel(
      "Service " + name + " starting" + (arg_text.empty() ? "" : ", arguments:" + arg_text),
      ServiceLogName);

  TAgentSettings settings = TAgentSettings::Load();
  // The file's debug-log state is stored before the server starts, so the first request already
  // reads it.
  DebugLogEnabled.store(settings.Debuglog);
  TDebugLogServer http;
  if (settings.ServerPort != 0) {
    if (!http.Start(settings.ServerAddr, settings.ServerPort)) {
      LogToChannel("Service " + name + ": cannot listen on " + settings.ServerAddr + ":" +
                       std::to_string(settings.ServerPort),
                   ServiceLogName);
      // Reports ERROR_SERVICE_SPECIFIC_ERROR with specific code 1, so the manager records this
      // start as failed rather than as a clean stop.
      SERVICE_STATUS st = OwnProcessStatus(SERVICE_STOPPED, 0, 0);
      st.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
      st.dwServiceSpecificExitCode = 1;
      ScSetServiceStatus(handle.get(), st);
      handle.reset();
      return 1;
    }
    LogToChannel(
        "HTTP server listens on " + settings.ServerAddr + ":" + std::to_string(settings.ServerPort),
        ServiceLogName);
  } else {
    LogToChannel("No HTTP port in " + TAgentSettings::FileName() + ": HTTP server not started",
                 ServiceLogName);
  }
  // Stop is accepted only from this status on; the pending statuses carry no accept flags.
  ScSetServiceStatus(handle.get(), OwnProcessStatus(SERVICE_RUNNING, 0, 0, SERVICE_ACCEPT_STOP));
  LogToChannel("Service " + name + " running", ServiceLogName);

  // A termination signal stops the service as a stop control does. One that
  // came before the callback was in place is taken from the flag; either way
  // the line is written once.
  std::atomic<bool> signalled{false};
  const auto on_signal = [&] {
    // exchange lets only the first caller through when both the signal callback and the flag check
    // below fire.
    if (signalled.exchange(true)) return;
    LogToChannel("Service " + name + ": termination signal", ServiceLogName);
    stop_now();
  };
  platform::CatchTerminationSignals([&](int) { on_signal(); });
  if (platform::TerminationRequested()) on_signal();
  stop.Wait();
  platform::CatchTerminationSignals();  // stop_now's objects end here
  // The server is stopped before stopped is reported, so no request is answered after the manager
  // sees the service as stopped.
  http.Stop();
  LogToChannel("Service " + name + " stopped", ServiceLogName);
  ScSetServiceStatus(handle.get(), OwnProcessStatus(SERVICE_STOPPED, 0, 0));
  handle.reset();
  return 0;
}
