/*
 * Carries out oxbrin-sc: RunScCommand matches the command word and its argument count and calls
 * one helper per command. The helpers reach the service manager through the platform::scm calls or
 * the ServiceWork helpers, write results to out and diagnostics to err, and return 0 on success or
 * 1 on failure; a command line that matches nothing prints the usage and returns 2.
 */
#include "tools/oxbrin-sc/ScCommands.h"

#include <ostream>

#include "platform/scm/Scm.h"
#include "service/ServiceWork.h"

using namespace platform::scm;

namespace {

const char* kUsage =
    "usage: oxbrin-sc list\n"
    "       oxbrin-sc query NAME\n"
    "       oxbrin-sc start NAME [ARG]\n"
    "       oxbrin-sc stop NAME\n"
    "       oxbrin-sc qc NAME\n"
    "       oxbrin-sc create NAME BINPATH [DISPLAYNAME]\n"
    "       oxbrin-sc delete NAME\n";

// Reads ScGetLastError once, so it reports whatever the latest scm call left, as "text (error N)".
std::string LastError() {
  std::uint32_t code = ScGetLastError();
  return ScErrorMessage(code) + " (error " + std::to_string(code) + ")";
}

// Values outside the five known start types print UNKNOWN; the number itself is printed beside the
// name.
const char* StartTypeName(std::uint32_t t) {
  switch (t) {
    case SERVICE_BOOT_START:
      return "BOOT_START";
    case SERVICE_SYSTEM_START:
      return "SYSTEM_START";
    case SERVICE_AUTO_START:
      return "AUTO_START";
    case SERVICE_DEMAND_START:
      return "DEMAND_START";
    case SERVICE_DISABLED:
      return "DISABLED";
    default:
      return "UNKNOWN";
  }
}

// One tab-separated line per service: key name, state text, display name.
int List(std::ostream& out) {
  T_NTServices services;
  services.Refresh();
  for (int i = 0; i < services.Count(); ++i) {
    TCvnNTService* s = services.GetServices(i);
    out << s->ServiceName() << '\t' << ServiceStateText(s->ServiceStatus().dwCurrentState) << '\t'
        << s->DisplayName() << '\n';
  }
  return 0;
}

// The status text goes to out even on failure; only an open failure adds a detail line on err, and
// any text other than the two error forms exits 0.
int Query(const std::string& name, std::ostream& out, std::ostream& err) {
  std::string text = ServiceStatusText(name);
  out << text << '\n';
  if (text == "ERROR OpenService") {
    err << "oxbrin-sc: cannot open service " << name << ": " << LastError() << '\n';
    return 1;
  }
  return text == "ERROR" ? 1 : 0;
}

int Start(const std::string& name, const std::string& arg, std::ostream& out, std::ostream& err) {
  // Checked first so a missing service is reported as not installed rather than as a service
  // manager error.
  if (!ServiceExists(name)) {
    err << "oxbrin-sc: service " << name << " is not installed\n";
    return 1;
  }
  std::uint32_t start_error = 0;
  if (StartServiceByName(name, arg, &start_error)) {
    out << name << " started\n";
    return 0;
  }
  // A nonzero start_error is the system's own reason, such as a missing binary; with zero the
  // start failed without one, so the current status is reported.
  if (start_error != 0) {
    err << "oxbrin-sc: cannot start " << name << ": " << ScErrorMessage(start_error) << " (error "
        << start_error << ")\n";
    return 1;
  }
  err << "oxbrin-sc: service " << name << " did not start (" << ServiceStatusText(name) << ")\n";
  return 1;
}

int Stop(const std::string& name, std::ostream& out, std::ostream& err) {
  if (!ServiceExists(name)) {
    err << "oxbrin-sc: service " << name << " is not installed\n";
    return 1;
  }
  if (StopServiceByName(name, true)) {
    out << name << " stopped\n";
    return 0;
  }
  err << "oxbrin-sc: service " << name << " did not stop (" << ServiceStatusText(name) << ")\n";
  return 1;
}

int QueryConfig(const std::string& name, std::ostream& out, std::ostream& err) {
  ScHandle manager = ScOpenSCManager("", "", SC_MANAGER_CONNECT);
  ScHandle service = manager ? ScOpenService(manager.get(), name, SERVICE_QUERY_CONFIG) : nullptr;
  QUERY_SERVICE_CONFIG config;
  std::uint32_t needed = 0;
  // The first call, with no room, is expected to fail with ERROR_INSUFFICIENT_BUFFER and report
  // the size needed; the second asks again with that size. Any other outcome falls through to the
  // error line.
  if (service && !ScQueryServiceConfig(service.get(), &config, 0, &needed) &&
      ScGetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    if (ScQueryServiceConfig(service.get(), &config, needed, &needed)) {
      std::string description;
      ScQueryServiceDescription(service.get(), &description);
      out << "SERVICE_NAME: " << name << '\n'
          << "BINARY_PATH_NAME: " << config.lpBinaryPathName << '\n'
          << "START_TYPE: " << config.dwStartType << ' ' << StartTypeName(config.dwStartType)
          << '\n'
          << "DISPLAY_NAME: " << config.lpDisplayName << '\n'
          << "DESCRIPTION: " << description << '\n';
      return 0;
    }
  }
  err << "oxbrin-sc: cannot query the configuration of " << name << ": " << LastError() << '\n';
  return 1;
}

// Registers an own-process service started on demand; the display name
// defaults to the key name.
int Create(const std::string& name, const std::string& binary_path, const std::string& display_name,
           std::ostream& out, std::ostream& err) {
  ScHandle manager = ScOpenSCManager("", "", SC_MANAGER_CREATE_SERVICE);
  // The new service's handle is asked for query-status access only; creating it needs the
  // manager's create right.
  ScHandle service = manager
                         ? ScCreateService(manager.get(), name, display_name, SERVICE_QUERY_STATUS,
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                           SERVICE_ERROR_NORMAL, binary_path)
                         : nullptr;
  if (!service) {
    err << "oxbrin-sc: cannot create " << name << ": " << LastError() << '\n';
    return 1;
  }
  out << name << " created\n";
  return 0;
}

int Delete(const std::string& name, std::ostream& out, std::ostream& err) {
  ScHandle manager = ScOpenSCManager("", "", SC_MANAGER_CONNECT);
  ScHandle service = manager ? ScOpenService(manager.get(), name, DELETE) : nullptr;
  // A failed open and a failed delete give the same message; a second delete of one name fails at
  // the open.
  if (!service || !ScDeleteService(service.get())) {
    err << "oxbrin-sc: cannot delete " << name << ": " << LastError() << '\n';
    return 1;
  }
  out << name << " deleted\n";
  return 0;
}

}  // namespace

int RunScCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::size_t n = args.size();
  // No arguments gives an empty command, which matches nothing.
  const std::string cmd = n > 0 ? args[0] : "";
  if (cmd == "list" && n == 1) return List(out);
  if (cmd == "query" && n == 2) return Query(args[1], out, err);
  if (cmd == "start" && (n == 2 || n == 3)) return Start(args[1], n == 3 ? args[2] : "", out, err);
  if (cmd == "stop" && n == 2) return Stop(args[1], out, err);
  if (cmd == "qc" && n == 2) return QueryConfig(args[1], out, err);
  if (cmd == "create" && (n == 3 || n == 4)) {
    return Create(args[1], args[2], n == 4 ? args[3] : "", out, err);
  }
  if (cmd == "delete" && n == 2) return Delete(args[1], out, err);
  // A known command with the wrong argument count lands here too, like an unknown one.
  err << kUsage;
  return 2;
}
