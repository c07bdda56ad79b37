/*
 * Defines the system clock behind Clock(), the atomic pointer that swaps in a test clock, the
 * manual clock's mutex-guarded times, and conversions between wall-clock time and local
 * broken-down time.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

namespace platform {
namespace {

class SystemClock : public IClock {
 public:
  SystemTime Now() override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point Steady() override {
    return std::chrono::steady_clock::now();
  }
  void SleepFor(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
  void SleepForUnless(std::chrono::milliseconds d, const std::function<bool()>& done) override {
    // Sleeping in 50 ms slices means done() is noticed at most about 50 ms late; a 120 ms wait
    // sleeps 50, 50, then 20.
    constexpr std::chrono::milliseconds kLook{50};
    while (d > std::chrono::milliseconds(0) && !done()) {
      const auto step = std::min(d, kLook);
      std::this_thread::sleep_for(step);
      d -= step;
    }
  }
};

SystemClock g_system;
// Starts at the system clock, so Clock() works before any SetClock call.
std::atomic<IClock*> g_clock{&g_system};

}  // namespace

IClock& Clock() { return *g_clock.load(std::memory_order_acquire); }

IClock* SetClock(IClock* clock) {
  IClock* prev = g_clock.exchange(clock ? clock : &g_system, std::memory_order_acq_rel);
  // The system clock comes back as nullptr, so handing the result to SetClock again, as
  // ScopedClock does, restores it.
  return prev == &g_system ? nullptr : prev;
}

ManualClock::ManualClock(SystemTime start)
    : now_(start), steady_(std::chrono::steady_clock::now()) {}

SystemTime ManualClock::Now() {
  std::lock_guard lock(mu_);
  return now_;
}

std::chrono::steady_clock::time_point ManualClock::Steady() {
  std::lock_guard lock(mu_);
  return steady_;
}

void ManualClock::SleepFor(std::chrono::milliseconds d) { Advance(d); }

void ManualClock::Advance(std::chrono::milliseconds d) {
  std::lock_guard lock(mu_);
  now_ += d;
  steady_ += d;
}

void ManualClock::Set(SystemTime t) {
  std::lock_guard lock(mu_);
  now_ = t;
}

LocalTime ToLocal(SystemTime t) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  int msec = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so times before the epoch give a negative remainder; borrowing
  // a second keeps msec in 0..999. For example, -1500 ms becomes secs -2, msec 500.
  if (msec < 0) {
    msec += 1000;
    --secs;
  }
  std::tm tm{};
  localtime_r(&secs, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     msec};
}

SystemTime FromLocal(const LocalTime& lt) {
  std::tm tm{};
  tm.tm_year = lt.year - 1900;
  tm.tm_mon = lt.month - 1;
  tm.tm_mday = lt.day;
  tm.tm_hour = lt.hour;
  tm.tm_min = lt.minute;
  tm.tm_sec = lt.second;
  // -1 lets mktime decide whether daylight saving applies.
  tm.tm_isdst = -1;
  std::time_t secs = mktime(&tm);
  return std::chrono::system_clock::from_time_t(secs) + std::chrono::milliseconds(lt.msec);
}

}  // namespace platform
