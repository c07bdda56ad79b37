/*
 * Wraps the service control manager for the agent service. Each function opens the manager and the
 * service with the access it needs, acts, and lets the handles go on return. Start and stop hand a
 * status query on the open service to WaitForServiceState. FirebirdServicePaths reads a fresh
 * T_NTServices catalogue.
 */
#include "service/ServiceWork.h"

#include "service/ServiceWait.h"

using namespace platform::scm;

namespace {

// Query wrapper for the wait loop.
auto QueryOf(TScHandle* service) {
  // The lambda holds the raw handle, so it may be used only while the caller's ScHandle is alive,
  // as in the waits below.
  return [service](SERVICE_STATUS* st) { return ScQueryServiceStatus(service, st); };
}

std::vector<std::string> StartArgs(const std::string& param) {
  if (param.empty()) return {};
  return {param};
}

}  // namespace

bool ServiceExists(const std::string& service_name) {
  ScHandle manager = ScOpenSCManager("", "", SC_MANAGER_CONNECT);
  if (!manager) return false;
  // Opening asks only for start access, so true means the service exists and can be opened for
  // that.
  ScHandle service = ScOpenService(manager.get(), service_name, SERVICE_START);
  return service != nullptr;
}

bool StopServiceByName(const std::string& service_name, bool Wait) {
  ScHandle manager = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  ScHandle service = ScOpenService(manager.get(), service_name, SERVICE_ALL_ACCESS);
  if (!service) return false;
  SERVICE_STATUS st;
  // The control call's result is not consulted; with Wait the answer is whether the stopped state
  // was reached.
  ScControlService(service.get(), SERVICE_CONTROL_STOP, &st);
  if (!Wait) return true;
  return WaitForServiceState(QueryOf(service.get()), SERVICE_STOPPED);
}

bool StartServiceByName(const std::string& service_name, const std::string& param,
                        std::uint32_t* start_error) {
  if (start_error) *start_error = 0;
  ScHandle manager = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  ScHandle service = ScOpenService(manager.get(), service_name, SERVICE_ALL_ACCESS);
  if (!service) return false;
  // A start that failed has nothing to wait for; one that found the service
  // already started waits for it to be running.
  if (!ScStartService(service.get(), StartArgs(param))) {
    const std::uint32_t code = ScGetLastError();
    // An already running service counts as started and goes on to the wait, which returns true at
    // once when the state reads running.
    if (code != ERROR_SERVICE_ALREADY_RUNNING) {
      if (start_error) *start_error = code;
      return false;
    }
  }
  return WaitForServiceState(QueryOf(service.get()), SERVICE_RUNNING);
}

std::string ServiceStateText(std::uint32_t state) {
  switch (state) {
    case SERVICE_STOPPED:
      return "SERVICE_STOPPED";
    case SERVICE_START_PENDING:
      return "SERVICE_START_PENDING";
    case SERVICE_STOP_PENDING:
      return "SERVICE_STOP_PENDING";
    case SERVICE_RUNNING:
      return "SERVICE_RUNNING";
    case SERVICE_CONTINUE_PENDING:
      return "SERVICE_CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING:
      return "SERVICE_PAUSE_PENDING";
    case SERVICE_PAUSED:
      return "SERVICE_PAUSED";
    default:
      return "ERROR";
  }
}

std::string ServiceStatusText(const std::string& service_name) {
  // A manager that cannot be opened, or a status that cannot be read, reports "SERVICE_STOPPED".
  std::uint32_t state = SERVICE_STOPPED;
  ScHandle manager = ScOpenSCManager("", "", SC_MANAGER_CONNECT);
  if (manager) {
    ScHandle service = ScOpenService(manager.get(), service_name, SERVICE_QUERY_STATUS);
    if (!service) return "ERROR OpenService";
    SERVICE_STATUS st;
    if (ScQueryServiceStatus(service.get(), &st)) state = st.dwCurrentState;
  }
  return ServiceStateText(state);
}

std::vector<std::string> FirebirdServicePaths() {
  std::vector<std::string> result;
  T_NTServices services;
  services.Refresh();
  for (int i = 0; i < services.Count(); ++i) {
    TCvnNTService* s = services.GetServices(i);
    // The match is case-sensitive; an EOSError from ExePath ends the whole call.
    if (s->ServiceName().find("Firebird") != std::string::npos) result.push_back(s->ExePath());
  }
  return result;
}
