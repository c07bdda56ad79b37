#include "platform/TerminationSignals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Shown in /proc/PID/task/TID/comm: the one thread that takes the signals.
constexpr const char* kWaiterThreadName = "oxbrin-signals";

std::atomic<bool> g_requested{false};
std::mutex g_mutex;
std::function<void(int)> g_on_signal;  // under g_mutex
bool g_started = false;                // under g_mutex
sigset_t g_mask_before;                // written once, before the thread starts

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

void RestoreMaskInForkedChild() { pthread_sigmask(SIG_SETMASK, &g_mask_before, nullptr); }

void TakeSignals() {
  pthread_setname_np(pthread_self(), kWaiterThreadName);
  const sigset_t set = TerminationSet();
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) != 0) continue;
    g_requested.store(true);
    // Called under the lock, so that a caller replacing it knows the old
    // one has finished.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_on_signal) g_on_signal(signal_number);
  }
}

}  // namespace

void CatchTerminationSignals(std::function<void(int Signal)> OnSignal) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_on_signal = std::move(OnSignal);
  if (g_started) return;
  const sigset_t set = TerminationSet();
  pthread_sigmask(SIG_BLOCK, &set, &g_mask_before);
  pthread_atfork(nullptr, nullptr, &RestoreMaskInForkedChild);
  std::thread(&TakeSignals).detach();
  g_started = true;
}

bool TerminationRequested() { return g_requested.load(); }

}  // namespace platform
