// The service thread, the recount it runs and the free-space notices, with
// an injected clock and free-space query.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "storage/StorageTestSupport.h"

namespace {

// The full texts of the exhausted and low-space notices; recorded notices are compared with them
// whole.
const std::string kExhausted =
    "Свободное место локального хранилища файлов исчерпано. Сохранение новых файлов "
    "приостановлено.";
const std::string kLowSpace = "Свободное место локального хранилища файлов подходит к концу.";
constexpr std::uint64_t kMiB = 1048576;
// kMiB is 2^20 = 1048576 bytes and kGiB is 2^30 = 1073741824 bytes.
constexpr std::uint64_t kGiB = 1024 * kMiB;

// Builds a local wall-clock time on the given day of a fixed month, so the delivery hours below
// are checked in local time.
platform::SystemTime At(int day, int hour, int minute) {
  return platform::FromLocal(platform::LocalTime{2026, 1, day, hour, minute, 0, 0});
}

// Polls until pred holds; false after a minute (a hang, not a slow pass).
template <class Pred>
bool WaitUntil(Pred pred) {
  // 60000 rounds of at least 1 ms each make at least a minute. The last check after the loop
  // catches a condition that became true during the final sleep.
  for (int i = 0; i < 60000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

// The calling thread's scheduling priority on the scale where 19 is the
// lowest (the nice value on Linux).
int CallingThreadPriority() {
#ifdef _WIN32
  // On Windows only THREAD_PRIORITY_LOWEST maps to 19; every other priority reads 0.
  return ::GetThreadPriority(::GetCurrentThread()) == THREAD_PRIORITY_LOWEST ? 19 : 0;
#else
  // errno is reset because getpriority can legitimately return -1. Given a thread id under
  // PRIO_PROCESS, it reads that single thread's nice value on Linux.
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
#endif
}

// Records every notice, with the thread and the priority it came on.
struct Recorder {
  std::mutex mu;
  std::vector<std::string> texts;
  // -100 lies outside the nice range, so it shows that the handler never ran.
  int nice = -100;
  std::thread::id thread;

  void Install() {
    // The handler captures this and is a global hook, so the recorder must outlive it. The
    // fixtures clear the hook in TearDown.
    TLocalStorage::OnStorageNotify = [this](const std::string& text) {
      std::lock_guard lock(mu);
      texts.push_back(text);
      nice = CallingThreadPriority();
      thread = std::this_thread::get_id();
    };
  }
  // Returns a copy taken under the lock, because the service thread may still be appending.
  std::vector<std::string> Texts() {
    std::lock_guard lock(mu);
    return texts;
  }
};

}  // namespace

class StorageNotices : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    InitQuiet();
    recorder_.Install();
  }
  void TearDown() override {
    TLocalStorage::OnStorageNotify = nullptr;
    StorageFixture::TearDown();
  }
  void FreeBytes(std::optional<std::uint64_t> bytes) {
    // The stored path is ignored, and std::nullopt stands for a failed free-space query.
    LocalStorageTestPeer::SetFreeSpaceQuery([bytes](const std::string&) { return bytes; });
  }
  // clock_ is declared before scoped_, so it is built first and destroyed last. The scope is never
  // left pointing at a destroyed clock.
  platform::ManualClock clock_{At(5, 10, 0)};
  platform::ScopedClock scoped_{&clock_};
  Recorder recorder_;
};

TEST_F(StorageNotices, DeliveredFrom0800To2059Only) {
  struct Case {
    int hour, minute;
    bool delivered;
  };
  // The hour window's edges: 07:59 is out, 08:00 is in, 20:59 is in, 21:00 is out, and midnight is
  // out.
  for (const Case& c : {Case{7, 59, false}, Case{8, 0, true}, Case{12, 30, true},
                        Case{20, 59, true}, Case{21, 0, false}, Case{0, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    clock_.Set(At(5, c.hour, c.minute));
    std::size_t before = recorder_.Texts().size();
    EXPECT_EQ(LocalStorageTestPeer::NotifyUser("text"), c.delivered);
    EXPECT_EQ(recorder_.Texts().size(), before + (c.delivered ? 1 : 0));
  }
}

TEST_F(StorageNotices, ExhaustedDiskAtMostOncePer24Hours) {
  // 900 MiB is below 1 GiB, so every pass wants to send the exhausted notice.
  FreeBytes(900 * kMiB);
  struct Step {
    int day, hour, minute;
    bool delivered;
  };
  // From day 5 10:00, day 6 09:59 is 23 h 59 min later and too early, while day 6 10:00 is exactly
  // 24 h. On day 7 the notice is due but 21:30 and 23:30 fall outside the hours, and LastExhausted
  // keeps day 6 10:00 until day 8 08:00 delivers.
  const Step steps[] = {
      {5, 10, 0, true},                     // first pass of the day
      {5, 12, 0, false},                    // two hours later
      {6, 9, 59, false},                    // 23 whole hours
      {6, 10, 0, true},                     // 24 hours
      {7, 21, 30, false},                   // evening: not delivered, tried again later
      {7, 23, 30, false}, {8, 8, 0, true},  // the next morning pass delivers it
  };
  std::size_t count = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.day) + " " + std::to_string(s.hour) + ":" +
                 std::to_string(s.minute));
    clock_.Set(At(s.day, s.hour, s.minute));
    LocalStorageTestPeer::CheckFreeSpace();
    if (s.delivered) {
      ++count;
      EXPECT_EQ(LocalStorageTestPeer::LastExhausted(), At(s.day, s.hour, s.minute));
    }
    ASSERT_EQ(recorder_.Texts().size(), count);
  }
  for (const auto& t : recorder_.Texts()) EXPECT_EQ(t, kExhausted);
  EXPECT_EQ(LocalStorageTestPeer::LastLowSpace(), platform::SystemTime{});
}

TEST_F(StorageNotices, WhichNoticeForWhichSpace) {
  struct Case {
    const char* name;
    std::int64_t quota, current, warning;
    std::optional<std::uint64_t> free;
    std::string expected;  // "" = none
  };
  // The quota cases send exhausted when current is over quota and low space when quota minus
  // current is below the warning: 1000-950=50 is under 100, but 1000-900=100 is not. With quota 0
  // the disk decides instead, giving exhausted below 1 GiB free and low space below warning GiB. A
  // huge warning must still give low space at 2^62 bytes free.
  const Case cases[] = {
      {"quota exceeded", 1000, 1001, 0, {}, kExhausted},
      {"quota met exactly", 1000, 1000, 0, {}, ""},
      {"quota met, warning set", 1000, 1000, 1, {}, kLowSpace},
      {"quota below warning", 1000, 950, 100, {}, kLowSpace},
      {"quota at warning", 1000, 900, 100, {}, ""},
      {"disk below 1 GiB", 0, 0, 0, kGiB - 1, kExhausted},
      {"disk at 1 GiB", 0, 0, 0, kGiB, ""},
      {"disk below warning GiB", 0, 0, 5, 5 * kGiB - 1, kLowSpace},
      {"disk at warning GiB", 0, 0, 5, 5 * kGiB, ""},
      {"disk query fails", 0, 0, 5, std::nullopt, ""},
      {"huge warning", 0, 0, INT64_MAX, 1ull << 62, kLowSpace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a reset store, a fresh Init with its own quota, a reinstalled recorder
    // and an empty list, so it counts only its own notice.
    LocalStorageTestPeer::Reset();
    InitQuiet(c.quota);
    recorder_.Install();
    {
      std::lock_guard lock(recorder_.mu);
      recorder_.texts.clear();
    }
    LocalStorageTestPeer::SetCurrentSize(c.current);
    TLocalStorage::SetWarningSpace(c.warning);
    FreeBytes(c.free);
    LocalStorageTestPeer::CheckFreeSpace();
    auto texts = recorder_.Texts();
    if (c.expected.empty()) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], c.expected);
    }
  }
}

// With no handler, and then with a throwing handler, LastExhausted stays at zero. Only two hours
// later the notice is still sent, because the 24-hour gap runs from the last delivery, not from
// the last try.
TEST_F(StorageNotices, UndeliveredNoticesKeepTheirTimeAtZero) {
  FreeBytes(100 * kMiB);
  TLocalStorage::OnStorageNotify = nullptr;
  EXPECT_FALSE(TLocalStorage::OnStorageNotify);
  LocalStorageTestPeer::CheckFreeSpace();
  EXPECT_EQ(LocalStorageTestPeer::LastExhausted(), platform::SystemTime{});

  // A handler that fails has not delivered the notice: the next pass tries
  // again.
  int calls = 0;
  TLocalStorage::OnStorageNotify = [&](const std::string&) {
    ++calls;
    throw std::runtime_error("host busy");
  };
  LocalStorageTestPeer::CheckFreeSpace();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(LocalStorageTestPeer::LastExhausted(), platform::SystemTime{});
  recorder_.Install();
  clock_.Advance(std::chrono::hours(2));
  LocalStorageTestPeer::CheckFreeSpace();
  EXPECT_EQ(recorder_.Texts().size(), 1u);
  EXPECT_EQ(LocalStorageTestPeer::LastExhausted(), clock_.Now());
}

using StorageService = StorageFixture;

TEST_F(StorageService, FirstPassRecountsAndNotifiesAtLowestPriority) {
  // 40 bytes under AB and 9 bytes under Temp are stored. The recount gives 40, so Temp is not
  // counted, and 40 is over the quota of 30.
  PutFile(Root() + "AB/one", std::string(40, 'x'));
  PutFile(Root() + "Temp/t", std::string(9, 'x'));
  platform::ManualClock clock(At(5, 10, 0));
  platform::ScopedClock scoped(&clock);
  Recorder recorder;
  recorder.Install();

  TLocalStorage::Initialize("", 30, false, "");  // 40 bytes stored: quota exhausted
  ASSERT_TRUE(WaitUntil([] { return LocalStorageTestPeer::ServicePasses() >= 1; }));
  EXPECT_EQ(LocalStorageTestPeer::CurrentSize(), 40);
  auto texts = recorder.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], kExhausted);
  {
    std::lock_guard lock(recorder.mu);
    // The notice must come from the service thread, running at the lowest priority of 19.
    EXPECT_NE(recorder.thread, std::this_thread::get_id());
    EXPECT_EQ(recorder.nice, 19);
  }
  TLocalStorage::Finalize();
  TLocalStorage::OnStorageNotify = nullptr;
}

TEST_F(StorageService, FinalizeWakesTheWaitingThreadAtOnce) {
  TLocalStorage::Initialize("", 0, false, "");  // the two-hour wait
  ASSERT_TRUE(LocalStorageTestPeer::ServiceRunning());
  ASSERT_TRUE(WaitUntil([] { return LocalStorageTestPeer::ServicePasses() >= 1; }));

  // A std::async future blocks in its destructor until the call ends. On a time-out the program is
  // ended with _Exit rather than hanging the whole run.
  auto done = std::async(std::launch::async, [] { TLocalStorage::Finalize(); });
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // The future would wait for the hung call forever: end the program.
    std::fprintf(stderr, "Finalize did not end the service thread's wait\n");
    std::_Exit(1);
  }
  EXPECT_FALSE(LocalStorageTestPeer::ServiceRunning());
  EXPECT_FALSE(LocalStorageTestPeer::HasServiceEvent());

  // Another Initialize with a new folder starts a fresh thread.
  platform::SetProgramFolder(dir_ + "/second");
  TLocalStorage::Initialize("", 0, false, "");
  EXPECT_TRUE(LocalStorageTestPeer::ServiceRunning());
  TLocalStorage::Finalize();
}

TEST_F(StorageService, PassesRepeatAfterTheInterval) {
  TLocalStorage::SetServiceInterval(std::chrono::milliseconds(1));
  TLocalStorage::Initialize("", 0, false, "");
  ASSERT_TRUE(WaitUntil([] { return LocalStorageTestPeer::ServicePasses() >= 3; }));

  // A file added while the thread runs is found by a later pass.
  PutFile(Root() + "CD/late", std::string(25, 'x'));
  // A file of 25 bytes added after start-up shows up in a later pass's recount.
  ASSERT_TRUE(WaitUntil([] { return LocalStorageTestPeer::CurrentSize() == 25; }));

  // A second Initialize with another folder finds the thread running.
  std::uint64_t passes = LocalStorageTestPeer::ServicePasses();
  platform::SetProgramFolder(dir_ + "/other");
  TLocalStorage::Initialize("", 0, false, "");
  EXPECT_EQ(LocalStorageTestPeer::RootPath(), dir_ + "/other/LocalStorage/");
  // Waiting for more than passes + 1 guarantees that at least one whole pass began after the
  // switch. The size 0 then comes from the new, empty folder.
  ASSERT_TRUE(WaitUntil([&] { return LocalStorageTestPeer::ServicePasses() > passes + 1; }));
  EXPECT_EQ(LocalStorageTestPeer::CurrentSize(), 0);
  TLocalStorage::Finalize();
}
