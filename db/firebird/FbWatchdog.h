// FbWatchdog: a bound on calls that wait for the server.
//
// A server that is frozen (stopped, swapped out, cut off without a reset)
// never answers, and the client library waits for it without a limit once a
// session is established. A TFbDeadline armed around such a call (a ping,
// the goodbye of a session) makes one shared watchdog thread abort the
// session's connection with IAttachment::cancelOperation(fb_cancel_abort)
// when the call has not returned within the limit: the waiting call then
// fails at once with a network error, and every later call on that session
// fails at once too (it is dead and must be closed and opened again).
//
// What it promises:
// - Disarming (Disarm() or the destructor) is exact: once it has returned,
//   the watchdog never touches that attachment again. Disarm() tells
//   whether the limit passed and the session was aborted.
// - A limit of zero arms nothing.
// - Arming and disarming cost one uncontended lock each and no system call
//   while the watchdog sleeps on an earlier deadline; the thread is started
//   on first use and ends at the process's exit.
//
// Thread-safety: any thread may arm; the attachment must stay alive until
// the deadline is disarmed.
#pragma once

#include <chrono>
#include <list>

namespace Firebird {
class IAttachment;
class IMaster;
}  // namespace Firebird

namespace db::firebird {

class TFbDeadline {
 public:
  TFbDeadline(Firebird::IMaster* master, Firebird::IAttachment* att,
              std::chrono::milliseconds limit);
  ~TFbDeadline();
  TFbDeadline(const TFbDeadline&) = delete;
  TFbDeadline& operator=(const TFbDeadline&) = delete;

  // Ends the watch; true when the limit passed and the session was aborted.
  bool Disarm();

  struct TEntry {
    Firebird::IMaster* master;
    Firebird::IAttachment* att;
    std::chrono::steady_clock::time_point due;
    bool fired = false;
  };

 private:
  bool armed_ = false;
  std::list<TEntry>::iterator it_;
};

}  // namespace db::firebird
