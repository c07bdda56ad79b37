// Termination requests on Windows: the console's control events. Ctrl+C
// arrives as SIGINT; Ctrl+Break, closing the console, logging off and
// shutting down as SIGTERM. The system runs the handler on a thread of its
// own, an ordinary thread, once per event.
#include "platform/TerminationSignals.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace platform {
namespace {

std::atomic<bool> g_requested{false};
std::mutex g_mutex;
std::function<void(int)> g_on_signal;  // under g_mutex
bool g_started = false;                // under g_mutex

BOOL WINAPI OnControl(DWORD event) {
  const int signal_number = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  g_requested.store(true);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_on_signal) g_on_signal(signal_number);
  return TRUE;
}

}  // namespace

void CatchTerminationSignals(std::function<void(int Signal)> OnSignal) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_on_signal = std::move(OnSignal);
  if (g_started) return;
  ::SetConsoleCtrlHandler(&OnControl, TRUE);
  g_started = true;
}

bool TerminationRequested() { return g_requested.load(); }

}  // namespace platform
