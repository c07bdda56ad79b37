// oxbrin-sc: list, query, start, stop, show the configuration of, create and delete
// services of this system's service control manager (OXBRIN_SCM_DIR).
//
// SIGTERM and SIGINT end it at its next safe point: a wait for a service's
// state stops, the registry is never left half written, and it exits with
// 128 + the signal's number after saying so.
#include <atomic>
#include <iostream>

#include "platform/ProgramFolder.h"
#include "platform/TerminationSignals.h"
#include "tools/oxbrin-sc/ScCommands.h"

namespace {
std::atomic<int> g_signal{0};
}  // namespace

int main(int argc, char** argv) {
  platform::CatchTerminationSignals([](int signal_number) { g_signal.store(signal_number); });
  const int code = RunScCommand(platform::CommandLineArguments(argc, argv), std::cout, std::cerr);
  if (platform::TerminationRequested()) {
    std::cerr << "oxbrin-sc: interrupted by signal " << g_signal.load() << '\n';
    return 128 + g_signal.load();
  }
  return code;
}
