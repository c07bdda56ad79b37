/*
 * Installs and removes the agent's service through the service control manager wrappers, using the
 * names and description from TAgentSettings. Both paths load the settings and open the manager
 * with full access. Every outcome, success or failure, goes through Report, which logs it and
 * turns it into the exit code. Failure builds the error text from the platform's last error.
 */
#include "agent/AgentInstall.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "agent/AgentSettings.h"
#include "log/LogUnitEx.h"
#include "platform/ProgramFolder.h"
#include "platform/TerminationSignals.h"
#include "platform/scm/Scm.h"

using namespace platform::scm;

namespace {

// The line always goes to the service log. The console copy goes to stdout on success and stderr
// on failure, and only when not silent. Returns 0 for ok and 1 otherwise.
int Report(bool ok, const std::string& text, bool silent) {
  LogToChannel(text, ServiceLogName);
  if (!silent) std::fprintf(ok ? stdout : stderr, "%s\n", text.c_str());
  return ok ? 0 : 1;
}

// Reads the last error at the moment it is called, so it must run right after the failing call and
// before any other call can replace it; the result looks like "what: message (N)".
std::string Failure(const std::string& what) {
  std::uint32_t err = ScGetLastError();
  return what + ": " + ScErrorMessage(err) + " (" + std::to_string(err) + ")";
}

}  // namespace

int InstallAgentService(bool silent) {
  TAgentSettings s = TAgentSettings::Load();
  ScHandle manager = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  if (!manager) return Report(false, Failure("Cannot open the service manager"), silent);
  // The quotes keep the manager from splitting an executable path that contains blanks at its
  // first blank.
  std::string path = "\"" + platform::ExecutablePath() + "\"";
  ScHandle service =
      ScCreateService(manager.get(), s.ServiceName, s.DisplayName, SERVICE_ALL_ACCESS,
                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, path);
  if (!service) return Report(false, Failure("Cannot install service " + s.ServiceName), silent);
  // An empty description is not set. The result of setting it is not checked, so a failed
  // description still counts as an installed service.
  if (!s.Description.empty()) ScChangeServiceDescription(service.get(), s.Description);
  return Report(true, "Service " + s.ServiceName + " installed (" + path + ")", silent);
}

int UninstallAgentService(bool silent) {
  TAgentSettings s = TAgentSettings::Load();
  ScHandle manager = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  if (!manager) return Report(false, Failure("Cannot open the service manager"), silent);
  ScHandle service = ScOpenService(manager.get(), s.ServiceName, SERVICE_ALL_ACCESS);
  if (!service) return Report(false, Failure("Cannot open service " + s.ServiceName), silent);
  SERVICE_STATUS st;
  // A stop is sent only when the status query succeeds and shows the service not stopped. The loop
  // then polls every 20 ms until the service stops, 30 s pass, or a termination signal arrives.
  // Deletion is attempted even if the service still runs after the deadline.
  if (ScQueryServiceStatus(service.get(), &st) && st.dwCurrentState != SERVICE_STOPPED) {
    ScControlService(service.get(), SERVICE_CONTROL_STOP, &st);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ScQueryServiceStatus(service.get(), &st) && st.dwCurrentState != SERVICE_STOPPED &&
           std::chrono::steady_clock::now() < deadline && !platform::TerminationRequested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // An interrupted wait returns failure without deleting, so the service stays registered.
  if (platform::TerminationRequested()) {
    return Report(false, "Removal of service " + s.ServiceName + " interrupted", silent);
  }
  if (!ScDeleteService(service.get())) {
    return Report(false, Failure("Cannot remove service " + s.ServiceName), silent);
  }
  return Report(true, "Service " + s.ServiceName + " removed", silent);
}
