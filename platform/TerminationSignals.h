// Termination signals (SIGTERM, SIGINT) taken on a thread of our own.
//
// CatchTerminationSignals: call early in main, before any thread is started
// and before any library that installs signal handlers is loaded. It blocks
// SIGTERM and SIGINT in the calling thread (every thread started afterwards
// inherits the block) and starts one detached thread that takes them with
// sigwait (named "oxbrin-signals"). A handler installed later by a library (the Firebird client
// installs its own) therefore never runs for them: the signals reach the
// program whatever it has loaded.
//   OnSignal runs on that thread, never in signal context, once per signal
//   received, after TerminationRequested() has become true. It must not
//   block for long (a second signal waits for it). Calling again replaces
//   OnSignal; the thread is started once.
//   A child made by fork() gets the signal mask the program had before the
//   first call, so a program it execs ends on these signals as usual
//   (posix_spawn and vfork children must reset their mask themselves).
// TerminationRequested: true once either signal has arrived. Thread-safe.
#pragma once

#include <functional>

namespace platform {

void CatchTerminationSignals(std::function<void(int Signal)> OnSignal = {});
bool TerminationRequested();

}  // namespace platform
