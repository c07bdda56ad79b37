/*
 * Exercises a TLog made per test: WriteLog hands lines to a queue, and a background writer appends
 * them, stamped and in UTF-16LE after a two-byte mark, to one file per channel and day, while
 * FatalLog writes at once on the calling thread. When lines stop arriving for the second
 * SetTimeouts period, files are closed and a maintenance pass deletes old .txt files and
 * compresses big ones, reporting each action in the engine's own TLog channel. Because the writer
 * is on another thread, tests poll its counters through WaitFor, use a WriterGate to hold it on
 * one file, and steer time with a manual clock that the engine also reads.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#include "log/LogTestSupport.h"
#include "log/LogUnit.h"
#include "platform/EventLog.h"
#include "platform/FileStream.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The moment every test starts at; stamps read 10:00:00:000 unless a test moves the clock.
const platform::LocalTime kMorning{2024, 3, 5, 10, 0, 0, 0};

class LogEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log = std::make_unique<TLog>(logs, "OxbrinGUI");
    // A 15-second wait for queue room and a one-minute quiet time, so no maintenance pass runs
    // unless a test shortens it.
    log->SetTimeouts(15000ms, 60000ms);
  }

  std::string Today(const std::string& channel) const { return DayFile(logs, channel, 2024, 3, 5); }
  // Waits on the writer's running total over all channels; the message shows how far it got.
  void Drain(std::uint64_t lines) {
    ASSERT_TRUE(WaitFor([&] { return log->LinesWritten() >= lines; }))
        << "written " << log->LinesWritten() << " of " << lines;
  }
  // Old files for maintenance, last written `age` before the clock's now.
  void MakeFile(const std::string& name, std::chrono::minutes age, std::size_t size = 10) {
    fs::create_directories(logs);
    WriteFileBytes(logs + name, std::string(size, 'x'));
    // Age counts from the manual clock's now, which the engine also uses to judge age.
    auto when = clock.Now() - age;
    fs::last_write_time(logs + name, std::chrono::file_clock::from_sys(when));
  }
  // The engine's own channel, named TLog, where it reports its actions and failures.
  std::vector<std::string> OwnLines() const {
    if (!fs::exists(Today("TLog"))) return {};
    return ReadLogLines(Today("TLog"));
  }

  TempDir dir;
  std::string logs = dir.path() + "/Logs/";
  platform::ManualClock clock{platform::FromLocal(kMorning)};
  platform::ScopedClock scoped{&clock};
  std::unique_ptr<TLog> log;
};

TEST_F(LogEngineTest, WritesStampedLinesToTheChannelsDayFile) {
  // 1234 ms past the start shows as 10:00:01:234.
  clock.Advance(1234ms);
  log->WriteLog("hello", "CorvenaOxbrin_GUI");
  log->WriteLog("", "CorvenaOxbrin_GUI");  // nothing at all
  // Only the first line of a multi-line text gets the stamp.
  log->WriteLog("first\r\nsecond", "CorvenaOxbrin_GUI");
  // An empty channel writes to the file named at construction.
  log->WriteLog("no channel", "");
  // Four calls but three entries, because the empty text is not counted.
  Drain(3);
  EXPECT_EQ(ReadLogLines(Today("CorvenaOxbrin_GUI")),
            (std::vector<std::string>{"05.03.2024 10:00:01:234 hello",
                                      "05.03.2024 10:00:01:234 first", "second"}));
  EXPECT_EQ(ReadLogLines(Today("OxbrinGUI")),
            std::vector<std::string>{"05.03.2024 10:00:01:234 no channel"});
  // The file opens with the two-byte mark, then the stamp's first character as one UTF-16LE unit.
  EXPECT_EQ(ReadFileBytes(Today("OxbrinGUI")).substr(0, 4), std::string("\xFF\xFE\x30\x00", 4));
}

TEST_F(LogEngineTest, ChannelsDifferingInCaseShareTheFirstNamedFile) {
  // The first spelling seen decides the file, and later spellings in other case go to it too.
  log->WriteLog("one", "abc");
  log->WriteLog("two", "ABC");
  log->WriteLog("three", "Abc");
  Drain(3);
  EXPECT_EQ(ReadLogLines(Today("abc")).size(), 3u);
  EXPECT_FALSE(fs::exists(Today("ABC")));
  EXPECT_FALSE(fs::exists(Today("Abc")));
}

TEST_F(LogEngineTest, ReopeningAfterIdleCloseAppendsWithoutASecondMark) {
  // A 20 ms quiet time closes the file and runs a pass between the two lines.
  log->SetTimeouts(15000ms, 20ms);
  log->WriteLog("before", "Chan");
  Drain(1);
  ASSERT_TRUE(WaitFor([&] { return log->MaintenancePasses() >= 1; }));
  log->WriteLog("after", "Chan");
  Drain(2);
  std::string text = ReadLogText(Today("Chan"));
  // The mark goes only into a new file, so the reopened file continues right after the first line.
  EXPECT_EQ(text, "05.03.2024 10:00:00:000 before\r\n05.03.2024 10:00:00:000 after\r\n");
}

TEST_F(LogEngineTest, LinesArrivingOftenKeepFilesOpenAndPutMaintenanceOff) {
  log->SetTimeouts(15000ms, 2000ms);
  MakeFile("ancient.txt", std::chrono::hours(24 * 40));
  for (int i = 0; i < 10; ++i) {
    log->WriteLog("tick " + std::to_string(i), "Chan");
    std::this_thread::sleep_for(5ms);
  }
  Drain(10);
  EXPECT_EQ(log->MaintenancePasses(), 0u);
  EXPECT_TRUE(fs::exists(logs + "ancient.txt"));
  // The open file is held: another writer is refused until the writer lets go.
  EXPECT_THROW(platform::TFileStream::OpenForAppend(Today("Chan")), platform::EFOpenError);
}

TEST_F(LogEngineTest, ALineHandedOverBeforeMidnightLandsInTheNewDaysFile) {
  // Ten milliseconds before midnight; adding 20 ms puts the writer 10 ms into the next day.
  clock.Set(platform::FromLocal({2024, 3, 5, 23, 59, 59, 990}));
  fs::create_directories(logs);
  // Holds the writer on the Blocker line so the late line waits in the queue.
  WriterGate gate(Today("Blocker"));
  log->WriteLog("holds the writer", "Blocker");
  log->WriteLog("late", "Chan");
  clock.Advance(20ms);  // past midnight before the writer gets to the line
  gate.Release();
  Drain(2);
  EXPECT_FALSE(fs::exists(Today("Chan")));
  // The file is chosen by the time of writing, the stamp by the time of handover.
  EXPECT_EQ(ReadLogLines(DayFile(logs, "Chan", 2024, 3, 6)),
            std::vector<std::string>{"05.03.2024 23:59:59:990 late"});
}

TEST_F(LogEngineTest, RetentionDeletesFilesOlderThanThirtyDaysOnly) {
  log->SetTimeouts(15000ms, 20ms);
  fs::create_directories(logs);
  const auto day = std::chrono::minutes(24 * 60);
  // One minute past thirty days, so it is deleted.
  MakeFile("old.txt", 30 * day + std::chrono::minutes(1));
  // An hour short of thirty days, so it is kept.
  MakeFile("young.txt", 30 * day - std::chrono::minutes(60));
  MakeFile("old.log", 40 * day);    // not a .txt file
  MakeFile("OTHER.TXT", 31 * day);  // the extension in any case
  // A directory with a .txt name is left alone even though it is old.
  fs::create_directory(logs + "folder.txt");
  fs::last_write_time(logs + "folder.txt",
                      std::chrono::file_clock::from_sys(clock.Now() - 40 * day));
  log->WriteLog("start", "Chan");
  // Waits for the two deletion reports rather than for a pass count.
  ASSERT_TRUE(WaitFor([&] { return OwnLines().size() >= 2; }));
  EXPECT_FALSE(fs::exists(logs + "old.txt"));
  EXPECT_FALSE(fs::exists(logs + "OTHER.TXT"));
  EXPECT_TRUE(fs::exists(logs + "young.txt"));
  EXPECT_TRUE(fs::exists(logs + "old.log"));
  EXPECT_TRUE(fs::is_directory(logs + "folder.txt"));
  std::vector<std::string> own_lines = OwnLines();
  std::set<std::string> own(own_lines.begin(), own_lines.end());
  // A set, because the two reports may come in either order.
  EXPECT_EQ(own,
            (std::set<std::string>{"05.03.2024 10:00:00:000 Deleted old log file: old.txt",
                                   "05.03.2024 10:00:00:000 Deleted old log file: OTHER.TXT"}));
}

// A file system with compression, for the maintenance pass.
std::mutex g_compressed_mu;
// Paths this compression function holds as compressed; guarded because the test reads it while the
// engine may call the function.
std::set<std::string> g_compressed;
// Returns false when the path is already in the requested state and true when it changes it; only
// compressing is recorded.
bool FakeCompress(const std::string& path, bool compress) {
  std::lock_guard lock(g_compressed_mu);
  bool now = g_compressed.count(path) > 0;
  if (now == compress) return false;
  if (compress) g_compressed.insert(path);
  return true;
}

TEST_F(LogEngineTest, CompressionTakesBigFilesOlderThanADayOnce) {
  g_compressed.clear();
  log->SetCompressFunction(&FakeCompress);
  log->SetTimeouts(15000ms, 20ms);
  fs::create_directories(logs);
  // One byte over 1 MiB and 25 hours old, so it is compressed; exactly 1 MiB is not, nor is a
  // 23-hour-old file of any size.
  MakeFile("big.txt", std::chrono::minutes(25 * 60), 1048577);
  MakeFile("exact.txt", std::chrono::minutes(25 * 60), 1048576);
  MakeFile("fresh.txt", std::chrono::minutes(23 * 60), 2000000);
  log->WriteLog("start", "Chan");
  // Three passes give the engine two more chances at big.txt; the single report shows it is taken
  // once.
  ASSERT_TRUE(WaitFor([&] { return log->MaintenancePasses() >= 3; }));
  std::set<std::string> compressed;
  {
    std::lock_guard lock(g_compressed_mu);
    compressed = g_compressed;
  }
  EXPECT_EQ(compressed, std::set<std::string>{logs + "big.txt"});
  EXPECT_EQ(OwnLines(),
            std::vector<std::string>{"05.03.2024 10:00:00:000 Compress old log file: big.txt"});
  // The file's bytes stay as they were, since only the function's record marks it.
  EXPECT_EQ(fs::file_size(logs + "big.txt"), 1048577u);
}

TEST_F(LogEngineTest, APassTakesAtMostTenActions) {
  // 150 ms of quiet between passes lets the test count files after each one.
  log->SetTimeouts(15000ms, 150ms);
  fs::create_directories(logs);
  for (int i = 0; i < 25; ++i)
    MakeFile("old" + std::to_string(i) + ".txt", std::chrono::hours(24 * 31));
  // Counts the files whose names start with old.
  auto remaining = [&] {
    int n = 0;
    for (auto& e : fs::directory_iterator(logs))
      n += e.path().filename().string().rfind("old", 0) == 0;
    return n;
  };
  log->WriteLog("start", "Chan");
  std::vector<int> after_pass;
  for (std::uint64_t pass = 1; pass <= 3; ++pass) {
    ASSERT_TRUE(WaitFor([&] { return log->MaintenancePasses() >= pass; }));
    after_pass.push_back(remaining());
  }
  // Ten deletions per pass: of 25 files, 15, then 5, then 0 remain.
  EXPECT_EQ(after_pass, (std::vector<int>{15, 5, 0}));
  // One report per deleted file.
  ASSERT_TRUE(WaitFor([&] { return OwnLines().size() == 25; }));
}

std::mutex g_events_mu;
// Source and text of each line that went to the event log instead of a file.
std::vector<std::pair<std::string, std::string>> g_events;
void RecordEvent(const std::string& source, const std::string& text) {
  std::lock_guard lock(g_events_mu);
  g_events.emplace_back(source, text);
}

TEST_F(LogEngineTest, AFullQueueDropsTheLineToTheEventLog) {
  g_events.clear();
  platform::SetEventLogHook(&RecordEvent);
  // Each WriteLog waits at most 10 ms for room in the queue.
  log->SetTimeouts(10ms, 60000ms);
  fs::create_directories(logs);
  std::uint64_t written = 0;
  {
    WriterGate gate(Today("Blocker"));
    log->WriteLog("holds the writer", "Blocker");
    // An empty queue means the writer has taken the Blocker line and is stuck on it, so all 80
    // lines meet the queue without it.
    ASSERT_TRUE(WaitFor([&] { return log->QueueLength() == 0; }));
    for (int i = 0; i < 80; ++i) log->WriteLog("line " + std::to_string(i), "Chan");
    gate.Release();
    // Every WriteLog call has returned by now, so the event count is final: 1 + 80 - 16 = 65
    // entries to write.
    written = 1 + 80 - g_events.size();
    Drain(written);
  }
  platform::SetEventLogHook(nullptr);
  // The writer is held; the queue takes 64 lines, the rest time out.
  ASSERT_EQ(g_events.size(), 80u - 64u);
  std::vector<std::string> lines = ReadLogLines(Today("Chan"));
  ASSERT_EQ(lines.size() + g_events.size(), 80u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], "05.03.2024 10:00:00:000 line " + std::to_string(i));
  }
  for (std::size_t k = 0; k < g_events.size(); ++k) {
    EXPECT_EQ(g_events[k].first, "Chan");
    EXPECT_EQ(g_events[k].second, "WriteLog TIMEOUT: line " + std::to_string(lines.size() + k));
  }
  // Each event counts as one dropped line.
  EXPECT_EQ(log->LinesDropped(), g_events.size());
}

TEST_F(LogEngineTest, ClosingDropsLinesStillQueued) {
  fs::create_directories(logs);
  WriterGate gate(Today("Blocker"));
  log->WriteLog("holds the writer", "Blocker");
  ASSERT_TRUE(WaitFor([&] { return log->QueueLength() == 0; }));
  for (int i = 0; i < 5; ++i) log->WriteLog("queued " + std::to_string(i), "Chan");
  // Close runs on another thread because it waits for the held writer.
  std::thread closer([&] { log->Close(); });
  // Releasing only once closing has begun makes the writer drop the five queued lines instead of
  // writing them.
  ASSERT_TRUE(WaitFor([&] { return log->Closing(); }));
  gate.Release();
  closer.join();
  // After Close, WriteLog writes nothing.
  log->WriteLog("after close", "Chan");
  EXPECT_FALSE(fs::exists(Today("Chan")));
}

TEST_F(LogEngineTest, ManyThreadsStartOneWriterAndLoseNoLine) {
  constexpr int kThreads = 4, kLines = 500;
  // The latch starts all threads together so they contend.
  std::latch go(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      go.arrive_and_wait();
      for (int i = 0; i < kLines; ++i) {
        // Even numbers go to Even and odd ones to Odd, so each thread's numbers step by two within
        // each file.
        log->WriteLog("t" + std::to_string(t) + " n" + std::to_string(i), i % 2 ? "Odd" : "Even");
      }
    });
  }
  for (auto& th : threads) th.join();
  Drain(kThreads * kLines);
  std::map<std::string, int> next;  // per thread and channel, the next expected number
  std::regex shape(R"(05\.03\.2024 10:00:00:000 (t\d) n(\d+))");
  int total = 0;
  for (const char* channel : {"Odd", "Even"}) {
    for (const std::string& line : ReadLogLines(Today(channel))) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
      std::string who = m[1].str() + channel;
      int n = std::stoi(m[2].str());
      // The first line of each thread in a channel sets where its count starts.
      if (next.count(who)) {
        EXPECT_EQ(n, next[who]) << line;
      }
      next[who] = n + 2;
      ++total;
    }
  }
  // All 2000 lines arrived.
  EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(LogEngineTest, AFailedWriteIsReportedInTheEnginesOwnChannel) {
  // A folder in the file's place makes opening fail.
  fs::create_directories(Today("Broken"));  // a folder where the file should be
  log->WriteLog("lost", "Broken");
  ASSERT_TRUE(WaitFor([&] { return !OwnLines().empty(); }));
  // The failure lands in the engine's channel with the path and the system's reason.
  EXPECT_EQ(OwnLines(),
            std::vector<std::string>{"05.03.2024 10:00:00:000: TLog raised exception with message: "
                                     "Cannot open file \"" +
                                     Today("Broken") + "\". Is a directory"});
  EXPECT_EQ(log->LinesDropped(), 1u);
  log->WriteLog("kept", "Chan");  // the writer goes on
  // The lost line was not counted as written, so one more written line shows the writer kept
  // going.
  Drain(1);
}

// A day file that another writer left ending inside a line (killed, or out
// of disk space) or inside a UTF-16 code unit: the next line starts on a
// line of its own; a file that ends with a whole line gets no empty line.
TEST_F(LogEngineTest, ALineNeverGluesOntoATornOne) {
  // mark is the two-byte start of every day file; the other strings are UTF-16LE pieces.
  const std::string mark = "\xFF\xFE";
  const std::string whole = mark + platform::Utf8ToUtf16Le("05.03.2024 09:00:00:000 whole\r\n");
  const std::string torn = whole + platform::Utf8ToUtf16Le("05.03.2024 09:00:01:000 to");
  const std::string next = platform::Utf8ToUtf16Le("05.03.2024 10:00:00:000 next\r\n");
  const std::string eol = platform::Utf8ToUtf16Le("\r\n");
  // before is what another writer left and after is what the file must hold once the engine adds
  // next: a missing CRLF is added, an odd trailing byte is padded with a zero byte to a whole
  // unit, and an empty file first gets the mark.
  const struct {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"whole lines", whole, whole + next},
      {"a torn line", torn, torn + eol + next},
      {"half a code unit", torn + "x", torn + "x" + std::string(1, '\0') + eol + next},
      {"only the mark", mark, mark + next},
      {"made but not marked yet", "", mark + next},
  };
  fs::create_directories(logs);
  // Both paths that write to a file, the queued writer and FatalLog, must repair the end the same
  // way.
  for (const bool fatal : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fatal ? ", FatalLog" : ", writer"));
      const std::string path = Today("Torn");
      WriteFileBytes(path, c.before);
      if (fatal) {
        log->FatalLog("next", "Torn");
      } else {
        const auto lines = log->LinesWritten();
        log->WriteLog("next", "Torn");
        Drain(lines + 1);
        // Closing and making a new engine releases the file so the next case can overwrite it.
        log->Close();  // lets go of the file
        log = std::make_unique<TLog>(logs, "OxbrinGUI");
      }
      EXPECT_EQ(ReadFileBytes(path), c.after);
    }
  }
}

// The disk runs full in the middle of a line: the line is lost, and once
// there is room again the next line starts on a line of its own, in the
// file the writer kept open and in one it opens again. Needs a small tmpfs
// (root may mount one); skipped where none can be mounted.
TEST_F(LogEngineTest, AfterADiskFullTheNextLineStartsOnItsOwn) {
  TempDir small;
  // A 64 KiB tmpfs that can run full; mounting needs privileges, so the test skips where the mount
  // fails.
  if (::mount("tmpfs", small.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  // Detaches the mount at scope exit, even when an assertion returns early.
  struct Unmount {
    std::string dir;
    ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
  } unmount{small.path()};
  const std::string full_logs = small.path() + "/Logs/";
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "opened again" : "kept open");
    const std::string channel = reopen ? "Reopened" : "Kept";
    // A fresh engine on the small file system for each mode.
    log = std::make_unique<TLog>(full_logs, "OxbrinGUI");
    log->SetTimeouts(15000ms, 60000ms);
    log->WriteLog("first", channel);
    ASSERT_TRUE(WaitFor([&] { return log->LinesWritten() == 1; }));
    // Fill the rest of the disk.
    const std::string filler = small.path() + "/filler";
    {
      std::ofstream out(filler, std::ios::binary);
      const std::string block(4096, 'f');
      // Writes 4 KiB blocks until the stream fails, leaving no room.
      while (out.write(block.data(), block.size())) {
      }
    }
    // Lines go on until one finds no room; it is written only in part.
    const std::string text(100, 'x');
    int sent = 0;
    // Each line is awaited before the next, so exactly one is dropped; 200 tries bound the loop.
    while (log->LinesDropped() == 0 && sent < 200) {
      log->WriteLog(text + " " + std::to_string(sent++), channel);
      ASSERT_TRUE(WaitFor([&] { return log->LinesWritten() + log->LinesDropped() == 1u + sent; }));
    }
    ASSERT_EQ(log->LinesDropped(), 1u);
    // Deleting the filler makes room again.
    fs::remove(filler);
    if (reopen) {
      log->Close();
      log = std::make_unique<TLog>(full_logs, "OxbrinGUI");
    }
    log->WriteLog("after", channel);
    // Kept open: 1 first line, plus sent - 1 lines written, plus after gives 1 + sent; a new
    // engine counts only the after line.
    ASSERT_TRUE(WaitFor([&] { return log->LinesWritten() == (reopen ? 1u : 1u + sent); }));
    log->Close();
    std::vector<std::string> lines = ReadLogLines(DayFile(full_logs, channel, 2024, 3, 5));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "05.03.2024 10:00:00:000 after");
    // Before it: the whole lines, then what reached the disk of the lost one.
    const std::string lost = "05.03.2024 10:00:00:000 " + text + " " + std::to_string(sent - 1);
    // The line before after is the torn prefix of the lost line, shorter than the whole line and
    // matching its start.
    const std::string& part = lines[lines.size() - 2];
    EXPECT_LT(part.size(), lost.size());
    EXPECT_EQ(lost.compare(0, part.size(), part), 0) << part;
    EXPECT_EQ(lines[lines.size() - 3],
              "05.03.2024 10:00:00:000 " + text + " " + std::to_string(sent - 2));
  }
}

TEST_F(LogEngineTest, FatalLogWritesAtOnceOrFailsAfterTenAttempts) {
  // FatalLog writes at once with no drain, and an empty channel gives a file named by the day
  // alone.
  log->FatalLog("fatal", "");
  EXPECT_EQ(ReadLogLines(logs + "2024_3_5.txt"),
            std::vector<std::string>{"05.03.2024 10:00:00:000 fatal"});
  log->FatalLog("again", "");
  EXPECT_EQ(ReadLogLines(logs + "2024_3_5.txt").size(), 2u);

  // The writer now holds the Held file open.
  log->WriteLog("writer holds this file", "Held");
  Drain(1);
  auto before = clock.Now();
  // The busy file makes FatalLog give up with EFOpenError after its attempts.
  EXPECT_THROW(log->FatalLog("refused", "Held"), platform::EFOpenError);
  EXPECT_LT(clock.Now() - before, 9 * 50ms);  // nine pauses below 50 ms each
  // The refused line never reached the file.
  EXPECT_EQ(ReadLogLines(Today("Held")).size(), 1u);
}

}  // namespace
