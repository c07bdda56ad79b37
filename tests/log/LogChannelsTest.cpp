/*
 * Checks the free logging functions and the channel name constants over the process-wide engine,
 * which SetUp starts on a temporary program folder. A manual clock installed for each test's
 * lifetime fixes every stamp, so whole lines can be compared. Lines() waits until the engine has
 * written the given number of entries, then reads that channel's file for the fixed day; one entry
 * may span several text lines. SetUp must set the folder before StartLog, and TearDown shuts the
 * engine down and clears the debug switch so no state reaches the next test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "log/LogTestSupport.h"
#include "log/LogUnit.h"
#include "log/LogUnitEx.h"
#include "platform/Exception.h"
#include "platform/ProgramFolder.h"
#include "platform/Thread.h"

namespace fs = std::filesystem;

namespace {

// An ordinary exception class, and one derived from EAbort whose reports are suppressed like
// EAbort's own.
OXBRIN_DECLARE_EXCEPTION(EPoolTrouble, Exception);
OXBRIN_DECLARE_EXCEPTION(ECancelled, EAbort);

// Gives a fixed two-line stack trace so the report's StackTrace section can be checked line by
// line.
class ETraced : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ETraced"; }
  std::string StackTrace() const override { return "frame 1\r\nframe 2"; }
};

// The process-wide engine over a temporary program folder.
class LogChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetProgramFolder(dir.path());
    TLog::StartLog();
  }
  void TearDown() override {
    TLog::Shutdown();
    platform::SetProgramFolder("");
    // DebugLogEnabled is process-wide; resetting it keeps one test's setting out of the next.
    DebugLogEnabled = false;
  }
  std::vector<std::string> Lines(const std::string& channel, std::uint64_t written) {
    auto log = TLog::Instance();
    // The writer runs on its own thread, so the count is polled rather than read once.
    EXPECT_TRUE(WaitFor([&] { return log->LinesWritten() >= written; }));
    std::string path = DayFile(dir.path() + "/Logs/", channel, 2024, 3, 5);
    // A channel that never wrote yields no lines.
    if (!fs::exists(path)) return {};
    return ReadLogLines(path);
  }

  TempDir dir;
  platform::ManualClock clock{platform::FromLocal({2024, 3, 5, 8, 30, 0, 5})};
  platform::ScopedClock scoped{&clock};
  // Day, month and year, then the time with milliseconds after a colon.
  const std::string stamp = "05.03.2024 08:30:00:005 ";
};

TEST_F(LogChannelsTest, ChannelNames) {
  EXPECT_EQ(ServiceLogName, "CorvenaOxbrin_Service");
  EXPECT_EQ(WorkLogName, "CorvenaOxbrin_Work");
  EXPECT_EQ(ErrorLogName, "CorvenaOxbrin_Error");
  EXPECT_EQ(DebugLogName, "CorvenaOxbrin_Debug");
  EXPECT_EQ(FatalLogName, "CorvenaOxbrin_Fatal");
  EXPECT_EQ(GUILogName, "CorvenaOxbrin_GUI");
  EXPECT_EQ(AutoTestLogName, "CorvenaOxbrin_AutoTest");
  EXPECT_EQ(TempLogName, "TempCorvenaOxbrin");
  // The log folder sits under the program folder set in SetUp.
  EXPECT_EQ(TLog::Instance()->LogDir(), dir.path() + "/Logs/");
  EXPECT_EQ(TLog::Instance()->DefaultLogName(), "log_test");
}

TEST_F(LogChannelsTest, ExceptionReports) {
  // EAbort and its subclasses produce no report, so only the five calls after these two count
  // toward the five entries awaited below.
  LogException(EAbort("cancelled"));
  LogException(ECancelled("cancelled too"));
  LogException(EPoolTrouble("boom"));
  // Extra info is split at CRLF into plain lines after an ExtraInfo: header, and an empty message
  // still gives the stamped line.
  LogException(EPoolTrouble(""), "Connection of user SYSDBA\r\nsecond line");
  LogException(ETraced("traced"));
  // A standard exception is reported under its C++ type name.
  LogException(std::runtime_error("plain"));
  std::uint64_t tid = 0;
  // On any other thread the numeric thread id replaces [main].
  std::thread([&] {
    tid = platform::CurrentThreadId();
    LogException(EPoolTrouble("from a worker"));
  }).join();
  // Five entries give eleven file lines, and only the first line of each entry carries the stamp.
  EXPECT_EQ(Lines(ErrorLogName, 5),
            (std::vector<std::string>{
                stamp + "[main]: Raised exception EPoolTrouble with message: boom",
                stamp + "[main]: Raised exception EPoolTrouble with message: ",
                "ExtraInfo:",
                "Connection of user SYSDBA",
                "second line",
                stamp + "[main]: Raised exception ETraced with message: traced",
                "StackTrace:",
                "frame 1",
                "frame 2",
                stamp + "[main]: Raised exception std::runtime_error with message: plain",
                stamp + "[" + std::to_string(tid) +
                    "]: Raised exception EPoolTrouble with message: " + "from a worker",
            }));
}

TEST_F(LogChannelsTest, DebugLinesOnlyWhenForcedOrEnabled) {
  // Without the force flag and with debug logging off, the line is dropped; hence two entries are
  // awaited for three calls.
  LogDebug("quiet");
  LogDebug("forced", true);
  DebugLogEnabled = true;
  LogDebug("enabled");
  EXPECT_EQ(Lines(DebugLogName, 2),
            (std::vector<std::string>{stamp + "[main]: forced", stamp + "[main]: enabled"}));
}

TEST_F(LogChannelsTest, GuiLinesCarryNoPrefixOnAnyThread) {
  LogGUI("from main");
  std::thread([] { LogGUI("from a worker"); }).join();
  // GUI lines carry the stamp but no thread tag, from main and from a worker alike.
  EXPECT_EQ(Lines(GUILogName, 2),
            (std::vector<std::string>{stamp + "from main", stamp + "from a worker"}));
}

TEST_F(LogChannelsTest, NothingIsWrittenWithoutAnEngine) {
  // After Shutdown every call below writes nothing, and not even the Logs folder is made.
  TLog::Shutdown();
  LogGUI("dropped");
  LogException(EPoolTrouble("dropped"));
  LogDebug("dropped", true);
  LogToChannel("dropped", "Chan");
  EXPECT_FALSE(fs::exists(dir.path() + "/Logs"));
  EXPECT_EQ(TLog::GetLastLogFile("Corvena"), "");
}

TEST_F(LogChannelsTest, LastLogFileIsTheNewestMatchingOne) {
  // A missing Logs folder and an empty one both give an empty result.
  EXPECT_EQ(TLog::GetLastLogFile("CorvenaOxbrin_GUI"), "");  // no folder yet
  std::string logs = dir.path() + "/Logs/";
  fs::create_directories(logs);
  EXPECT_EQ(TLog::GetLastLogFile("CorvenaOxbrin_GUI"), "");
  auto now = std::chrono::file_clock::now();
  // Each file is last written age_hours before now, so the newest match is chosen by write time,
  // not by the date in its name.
  struct File {
    const char* name;
    int age_hours;
  } files[] = {
      {"CorvenaOxbrin_GUI2024_3_4.txt", 30},
      {"corvenaoxbrin_gui2024_3_5.TXT", 2},
      {"CorvenaOxbrin_GUI2024_3_6.log", 1},
      {"CorvenaOxbrin_Error2024_3_6.txt", 0},
  };
  for (const File& f : files) {
    WriteFileBytes(logs + f.name, "x");
    fs::last_write_time(logs + f.name, now - std::chrono::hours(f.age_hours));
  }
  // The prefix matches regardless of case and a .TXT extension counts; the 30-hour file is older,
  // and the newer 1-hour .log file is not taken.
  EXPECT_EQ(TLog::GetLastLogFile("CorvenaOxbrin_GUI"), logs + "corvenaoxbrin_gui2024_3_5.TXT");
  // A shorter prefix also matches the error channel's file, the newest of all.
  EXPECT_EQ(TLog::GetLastLogFile("CorvenaOxbrin_"), logs + "CorvenaOxbrin_Error2024_3_6.txt");
  EXPECT_EQ(TLog::GetLastLogFile("Nothing"), "");
}

}  // namespace
