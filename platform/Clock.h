// Clock: the program's one source of time.
//
// Everything time-driven (log timestamps and retention, service waits, the
// status worker's cycle, the storage's notices) reads the time and sleeps
// through Clock(), so tests can install a ManualClock and run in
// milliseconds what takes hours in production. Waits that sit on a condition
// (a queue, an event) take their intervals from their own settable fields and
// are not routed through the clock.
//
// Thread-safety: Clock() and SetClock() may be called from any thread; a
// clock installed by SetClock() must outlive its use.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

using SystemTime = std::chrono::system_clock::time_point;

// Broken-down local time with milliseconds.
struct LocalTime {
  int year = 0, month = 0, day = 0;  // month 1..12, day 1..31
  int hour = 0, minute = 0, second = 0, msec = 0;
};

class IClock {
 public:
  virtual ~IClock() = default;
  // Wall-clock time (local time is derived from it with the process's zone).
  virtual SystemTime Now() = 0;
  // A monotonic time for measuring intervals.
  virtual std::chrono::steady_clock::time_point Steady() = 0;
  // Sleeps (or, for a manual clock, advances time) by d.
  virtual void SleepFor(std::chrono::milliseconds d) = 0;
  // Sleeps by d, or less once done() is true: the system clock looks at it
  // every 50 ms; another clock sleeps by d through SleepFor and then returns.
  virtual void SleepForUnless(std::chrono::milliseconds d, const std::function<bool()>& done) {
    (void)done;
    SleepFor(d);
  }
};

// The installed clock; the system clock unless a test installed another.
IClock& Clock();
// Installs clock (nullptr restores the system clock). Returns the previous one.
IClock* SetClock(IClock* clock);

// A clock that only moves when told: SleepFor advances it at once, as does
// Advance. Both times start at the given wall-clock time.
class ManualClock : public IClock {
 public:
  explicit ManualClock(SystemTime start);
  SystemTime Now() override;
  std::chrono::steady_clock::time_point Steady() override;
  void SleepFor(std::chrono::milliseconds d) override;
  void Advance(std::chrono::milliseconds d);
  void Set(SystemTime t);  // moves the wall clock only

 private:
  std::mutex mu_;
  SystemTime now_;
  std::chrono::steady_clock::time_point steady_;
};

// Installs a clock for one scope and restores the previous one.
class ScopedClock {
 public:
  explicit ScopedClock(IClock* clock) : prev_(SetClock(clock)) {}
  ~ScopedClock() { SetClock(prev_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  IClock* prev_;
};

// Local broken-down time of t (millisecond resolution).
LocalTime ToLocal(SystemTime t);
// The wall-clock time of a local broken-down time (the reverse of ToLocal).
SystemTime FromLocal(const LocalTime& lt);
// Local time now, through the installed clock.
inline LocalTime LocalNow() { return ToLocal(Clock().Now()); }

}  // namespace platform
