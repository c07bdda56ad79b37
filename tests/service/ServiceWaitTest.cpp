// The wait loop's rules, on a manual clock: the service's own wait hint is
// slept as it stands, a falling checkpoint ends the wait, and the loop ends
// by itself when the service stops moving.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/Clock.h"
#include "service/ServiceWait.h"

using namespace platform::scm;
using std::chrono::milliseconds;

namespace {

class TRecordingClock : public platform::ManualClock {
 public:
  TRecordingClock() : ManualClock(std::chrono::system_clock::now()) {}
  void SleepFor(milliseconds d) override {
    sleeps.push_back(d.count());
    ManualClock::SleepFor(d);
  }
  std::vector<long long> sleeps;
};

SERVICE_STATUS S(std::uint32_t state, std::uint32_t cp, std::uint32_t hint) {
  SERVICE_STATUS st;
  st.dwCurrentState = state;
  st.dwCheckPoint = cp;
  st.dwWaitHint = hint;
  return st;
}

// Answers the scripted statuses in order, then repeats the last one.
struct TScript {
  std::deque<SERVICE_STATUS> answers;
  int queries = 0;
  int fail_at = -1;  // the query number that fails, -1 for none
  bool operator()(SERVICE_STATUS* st) {
    if (queries++ == fail_at) return false;
    *st = answers.front();
    if (answers.size() > 1) answers.pop_front();
    return true;
  }
};

class ServiceWait : public ::testing::Test {
 protected:
  void SetUp() override { SetServiceWaitLimits(TServiceWaitLimits{}); }
  void TearDown() override { SetServiceWaitLimits(TServiceWaitLimits{}); }
  bool Wait(TScript& script, std::uint32_t target) {
    return WaitForServiceState([&](SERVICE_STATUS* st) { return script(st); }, target);
  }
  TRecordingClock clock;
  platform::ScopedClock scoped{&clock};
};

TEST_F(ServiceWait, SleepsTheServicesOwnHintWithoutClamp) {
  TScript s{{S(SERVICE_START_PENDING, 1, 30000), S(SERVICE_START_PENDING, 2, 30000),
             S(SERVICE_START_PENDING, 3, 30000), S(SERVICE_RUNNING, 0, 0)}};
  EXPECT_TRUE(Wait(s, SERVICE_RUNNING));
  EXPECT_EQ(clock.sleeps, (std::vector<long long>{30000, 30000, 30000}));
  EXPECT_EQ(s.queries, 4);
}

TEST_F(ServiceWait, TargetAlreadyReachedNeedsOneQueryAndNoSleep) {
  TScript s{{S(SERVICE_STOPPED, 0, 0)}};
  EXPECT_TRUE(Wait(s, SERVICE_STOPPED));
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(s.queries, 1);
}

TEST_F(ServiceWait, FallingCheckpointEndsTheWait) {
  TScript s{
      {S(SERVICE_STOP_PENDING, 5, 100), S(SERVICE_STOP_PENDING, 4, 100), S(SERVICE_STOPPED, 0, 0)}};
  EXPECT_FALSE(Wait(s, SERVICE_STOPPED));
  EXPECT_EQ(s.queries, 2);
}

TEST_F(ServiceWait, FallingCheckpointOnReachingTheTargetStillSucceeds) {
  TScript s{{S(SERVICE_STOP_PENDING, 7, 100), S(SERVICE_STOPPED, 0, 0)}};
  EXPECT_TRUE(Wait(s, SERVICE_STOPPED));
}

TEST_F(ServiceWait, FailedQueryEndsTheWait) {
  TScript first{{S(SERVICE_RUNNING, 0, 0)}, 0, 0};
  EXPECT_FALSE(Wait(first, SERVICE_STOPPED));
  TScript later{{S(SERVICE_STOP_PENDING, 1, 100)}, 0, 2};
  EXPECT_FALSE(Wait(later, SERVICE_STOPPED));
  EXPECT_EQ(later.queries, 3);
}

// A start that failed leaves the service stopped with checkpoint 0 and hint
// 0; a refused stop leaves it running: the loop ends after the settle time.
TEST_F(ServiceWait, SteadyStateOtherThanTargetEndsAfterSettleTime) {
  for (auto [steady, target] :
       {std::pair{SERVICE_STOPPED, SERVICE_RUNNING}, std::pair{SERVICE_RUNNING, SERVICE_STOPPED},
        std::pair{SERVICE_PAUSED, SERVICE_RUNNING}}) {
    clock.sleeps.clear();
    TScript s{{S(steady, 0, 0)}};
    EXPECT_FALSE(Wait(s, target)) << steady;
    long long total = 0;
    for (auto d : clock.sleeps) total += d;
    EXPECT_EQ(total, ServiceWaitLimits().SteadySettle.count()) << steady;
  }
}

TEST_F(ServiceWait, PendingWithoutProgressEndsAfterTheBound) {
  TScript s{{S(SERVICE_START_PENDING, 3, 30000)}};
  EXPECT_FALSE(Wait(s, SERVICE_RUNNING));
  long long total = 0;
  for (auto d : clock.sleeps) {
    EXPECT_EQ(d, 30000);
    total += d;
  }
  EXPECT_EQ(total, ServiceWaitLimits().NoProgress.count());
}

TEST_F(ServiceWait, ProgressKeepsTheWaitGoingPastTheBound) {
  TScript s;
  for (std::uint32_t cp = 1; cp <= 10; ++cp)
    s.answers.push_back(S(SERVICE_START_PENDING, cp, 30000));
  s.answers.push_back(S(SERVICE_RUNNING, 0, 0));
  EXPECT_TRUE(Wait(s, SERVICE_RUNNING));
  EXPECT_EQ(clock.sleeps.size(), 10u);  // 300 s in all, five times the bound
}

TEST_F(ServiceWait, HugeOrZeroHintsNeverHangNorSpin) {
  TScript huge{{S(SERVICE_STOP_PENDING, 1, 0xFFFFFFFFu)}};
  EXPECT_FALSE(Wait(huge, SERVICE_STOPPED));
  for (auto d : clock.sleeps) EXPECT_LE(d, ServiceWaitLimits().NoProgress.count());

  clock.sleeps.clear();
  TScript zero{
      {S(SERVICE_START_PENDING, 1, 0), S(SERVICE_START_PENDING, 2, 0), S(SERVICE_RUNNING, 0, 0)}};
  EXPECT_TRUE(Wait(zero, SERVICE_RUNNING));
  EXPECT_EQ(clock.sleeps, (std::vector<long long>{1, 1}));
}

}  // namespace
