// Termination signals (SIGTERM, SIGINT) taken on a thread of our own.
//
// CatchTerminationSignals: call early in main, before any thread is started
// and before any library that installs signal handlers is loaded. It blocks
// SIGTERM and SIGINT in the calling thread (every thread started afterwards
// inherits the block) and starts one detached thread, named
// "oxbrin-signals", that takes them with sigwait. A handler installed later
// by a library (the Firebird client installs its own) never runs for them
// as long as none of the library's threads unblocks them (the Firebird
// client's threads keep every signal blocked).
//   OnSignal runs on that thread, never in signal context, once per signal
//   received, after TerminationRequested() has become true. It must not
//   block for long (a second signal waits for it) and must not call
//   CatchTerminationSignals. Calling again replaces OnSignal, after a
//   running OnSignal has returned (so what it refers to may go then); the
//   thread is started once.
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
