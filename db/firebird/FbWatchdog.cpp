#include "db/firebird/FbWatchdog.h"

#include <firebird/Interface.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace db::firebird {
namespace {

using Steady = std::chrono::steady_clock;

class TWatchdog {
 public:
  static TWatchdog& Instance() {
    // Never destroyed: its thread is stopped at the process's end.
    static auto* w = new TWatchdog();
    return *w;
  }

  std::list<TFbDeadline::TEntry>::iterator Arm(const TFbDeadline::TEntry& e) {
    std::lock_guard lock(mu_);
    auto it = entries_.insert(entries_.end(), e);
    if (!started_) {
      started_ = true;
      thread_ = std::thread([this] { Run(); });
      std::atexit([] { Instance().Stop(); });
    } else if (e.due < wake_at_) {
      cv_.notify_one();
    }
    return it;
  }

  bool Disarm(std::list<TFbDeadline::TEntry>::iterator it) {
    std::lock_guard lock(mu_);
    const bool fired = it->fired;
    entries_.erase(it);
    return fired;
  }

 private:
  // At the process's end: the thread ends before the client library goes.
  void Stop() {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void Run() {
    std::unique_lock lock(mu_);
    while (!stopped_) {
      const Steady::time_point now = Steady::now();
      wake_at_ = Steady::time_point::max();
      for (TFbDeadline::TEntry& e : entries_) {
        if (e.fired) continue;
        if (e.due <= now) {
          // Under the lock, so a disarm that returned has taken the entry
          // away before this could touch its attachment. Aborting only
          // shuts the socket down locally: it does not wait for the server.
          Firebird::IStatus* st = e.master->getStatus();
          Firebird::CheckStatusWrapper w(st);
          e.att->cancelOperation(&w, fb_cancel_abort);
          st->dispose();
          e.fired = true;
        } else if (e.due < wake_at_) {
          wake_at_ = e.due;
        }
      }
      if (wake_at_ == Steady::time_point::max())
        cv_.wait(lock);
      else
        cv_.wait_until(lock, wake_at_);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::list<TFbDeadline::TEntry> entries_;
  Steady::time_point wake_at_ = Steady::time_point::max();
  bool started_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace

TFbDeadline::TFbDeadline(Firebird::IMaster* master, Firebird::IAttachment* att,
                         std::chrono::milliseconds limit) {
  if (limit.count() <= 0 || !master || !att) return;
  it_ = TWatchdog::Instance().Arm(TEntry{master, att, Steady::now() + limit});
  armed_ = true;
}

TFbDeadline::~TFbDeadline() { Disarm(); }

bool TFbDeadline::Disarm() {
  if (!armed_) return false;
  armed_ = false;
  return TWatchdog::Instance().Disarm(it_);
}

}  // namespace db::firebird
