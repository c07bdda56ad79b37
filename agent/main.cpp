// Oxbrin: the stand-in for the agent's own program.
//
//   Oxbrin /install [/silent]   registers the service named by Oxbrin.ini
//   Oxbrin /uninstall [/silent] stops and removes it
//   (started by the service manager) runs as that service
// Exit code 0 on success, 1 on failure, 2 for a command line it does not
// know.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "agent/AgentInstall.h"
#include "agent/AgentService.h"
#include "log/LogUnit.h"
#include "log/LogUnitEx.h"
#include "platform/ProgramFolder.h"
#include "platform/TerminationSignals.h"
#include "platform/scm/Scm.h"

namespace {

bool Same(const std::string& a, const char* b) {
  std::string l = a;
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l == b;
}

int Dispatch(const std::vector<std::string>& args) {
  std::string name;
  std::vector<std::string> service_args;
  if (platform::scm::ScStartedAsService(&name, &service_args)) {
    return RunAgentService(name, service_args);
  }
  bool install = false, uninstall = false, silent = false, unknown = false;
  for (const auto& a : args) {
    if (Same(a, "/install")) {
      install = true;
    } else if (Same(a, "/uninstall")) {
      uninstall = true;
    } else if (Same(a, "/silent")) {
      silent = true;
    } else {
      unknown = true;
    }
  }
  if (install != uninstall && !unknown) {
    return install ? InstallAgentService(silent) : UninstallAgentService(silent);
  }
  std::fprintf(stderr, "usage: Oxbrin /install [/silent] | /uninstall [/silent]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // SIGTERM and SIGINT: the service stops as on a stop control, an uninstall
  // stops waiting for it (AgentService.cpp, AgentInstall.cpp).
  platform::CatchTerminationSignals();
  const std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
  TLog::StartLog();
  int code = Dispatch(args);
  // Shutdown drops what is still queued: the outcome of an install or an
  // uninstall, or the service's last lines, would be lost.
  TLog::WaitForQueue(std::chrono::seconds(2));
  TLog::Shutdown();
  return code;
}
