/*
 * Checks a set of small platform services: the program folder and path joining, main-thread
 * detection and thread ids, exception class names, a manual clock, the event-log hook, file
 * compression flags, exclusive file streams, shared-library loading and the client library name
 * match. Tests that change process-wide settings set the program folder and event-log hook back
 * before they end, and they replace the clock only through a ScopedClock. File tests work inside a
 * TempDir. The expected loader reasons and library names differ between Windows and POSIX builds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/TempDir.h"
#include "platform/Clock.h"
#include "platform/EventLog.h"
#include "platform/Exception.h"
#include "platform/FileCompression.h"
#include "platform/FileStream.h"
#include "platform/ProgramFolder.h"
#include "platform/Thread.h"

namespace {

TEST(ProgramFolderTest, DefaultsToTheExecutablesFolderAndCanBeOverridden) {
  std::string exe_dir = std::filesystem::path(platform::ExecutablePath()).parent_path().string();
  EXPECT_EQ(platform::ProgramFolder(), exe_dir);
  EXPECT_EQ(platform::ExecutableBaseName(), "platform_test");
  // A trailing slash is dropped from a folder set by hand, and an empty name restores the
  // executable's own folder, as the next two checks expect.
  platform::SetProgramFolder("/tmp/somewhere/");
  EXPECT_EQ(platform::ProgramFolder(), "/tmp/somewhere");
  platform::SetProgramFolder("");
  EXPECT_EQ(platform::ProgramFolder(), exe_dir);
  // JoinPath puts exactly one separator between the parts, whether or not the first part ends with
  // one.
  EXPECT_EQ(platform::JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(platform::JoinPath("/a", "b"), "/a/b");
}

TEST(ThreadTest, MainThreadIsKnownAndIdsDiffer) {
  EXPECT_TRUE(platform::IsMainThread());
  std::uint64_t main_id = platform::CurrentThreadId();
  // Both start at values the checks below reject (true, 0), so a thread body that never ran makes
  // the test fail rather than pass.
  bool other_is_main = true;
  std::uint64_t other_id = 0;
  // join() returns only after the lambda finishes, so reading the captured locals afterwards needs
  // no further synchronisation.
  std::thread([&] {
    other_is_main = platform::IsMainThread();
    other_id = platform::CurrentThreadId();
  }).join();
  EXPECT_FALSE(other_is_main);
  EXPECT_NE(other_id, main_id);
  EXPECT_NE(other_id, 0u);
}

// The macro yields a class ETestFailure built from a text. ExceptionClassName must report its
// plain name, while a standard exception is reported with its qualified std:: name.
OXBRIN_DECLARE_EXCEPTION(ETestFailure, Exception);

TEST(ExceptionTest, ClassNamesOfOursAndOthers) {
  EXPECT_EQ(ExceptionClassName(ETestFailure("x")), "ETestFailure");
  EXPECT_EQ(ExceptionClassName(EAbort("")), "EAbort");
  EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "std::runtime_error");
}

TEST(ClockTest, ManualClockMovesOnlyWhenTold) {
  // The fields go year, month, day, hour, minute, second, millisecond, as the checks below read
  // them: this is 10 ms before the day ends.
  platform::LocalTime start{2024, 3, 5, 23, 59, 59, 990};
  platform::ManualClock clock(platform::FromLocal(start));
  platform::ScopedClock scoped(&clock);
  auto lt = platform::LocalNow();
  EXPECT_EQ(lt.day, 5);
  EXPECT_EQ(lt.msec, 990);
  // The installed manual clock must move the reading by exactly 20 ms. 990 + 20 = 1010 ms carries
  // into the second, minute and hour, so the reading becomes 00:00:00.010 on day 6 of the same
  // month.
  platform::Clock().SleepFor(std::chrono::milliseconds(20));
  lt = platform::LocalNow();
  EXPECT_EQ(lt.month, 3);
  EXPECT_EQ(lt.day, 6);
  EXPECT_EQ(lt.hour, 0);
  EXPECT_EQ(lt.msec, 10);
}

// These are filled by RecordEvent, the hook the event-log test installs, and keep the last source
// name and text it was handed.
std::string g_last_source, g_last_text;
void RecordEvent(const std::string& source, const std::string& text) {
  g_last_source = source;
  g_last_text = text;
}

TEST(EventLogTest, ReportsReachTheHook) {
  platform::SetEventLogHook(&RecordEvent);
  platform::TEventSource source("OxbrinTest");
  source.Report("something failed", 1, 0, 0);
  // The hook is removed right after the single report, so no later test reports into RecordEvent.
  platform::SetEventLogHook(nullptr);
  EXPECT_EQ(g_last_source, "OxbrinTest");
  EXPECT_EQ(g_last_text, "something failed");
}

TEST(FileCompressionTest, AnswersFalseWhereNothingCanBeChanged) {
  TempDir dir;
  // A file that does not exist cannot be switched, so the call answers false.
  EXPECT_FALSE(platform::SetFileCompression(dir / "missing.txt", true));
  WriteFileBytes(dir / "f.txt", "data");
  // An empty answer means the file system keeps no compression flag. Otherwise it holds the file's
  // current state.
  auto state = platform::GetFileCompression(dir / "f.txt");
  if (!state) {
    // This file system keeps no compression flag: switching is refused.
    EXPECT_FALSE(platform::SetFileCompression(dir / "f.txt", true));
  } else {
    // Asking for the state the file is already in changes nothing.
    EXPECT_FALSE(platform::SetFileCompression(dir / "f.txt", *state));
  }
  // Neither branch may change the file's content.
  EXPECT_EQ(ReadFileBytes(dir / "f.txt"), "data");
}

TEST(FileStreamTest, SecondWriterIsRefusedReadersAreNot) {
  TempDir dir;
  std::string path = dir / "log.txt";
  // Create hands back a stream holding the file for writing. Its writes reach the file at once, as
  // the plain read of "abc" below needs.
  auto first = platform::TFileStream::Create(path);
  first.Write("abc");
  // While first is open, a second writer is refused with EFOpenError, but reading the same file
  // still works.
  EXPECT_THROW(platform::TFileStream::OpenForAppend(path), platform::EFOpenError);
  EXPECT_EQ(ReadFileBytes(path), "abc");
  {
    // Moving hands the open file to moved, so only moved's closing at the brace releases it.
    auto moved = std::move(first);
    moved.Write("d");
  }  // closed here: the file is free again
  auto again = platform::TFileStream::OpenForAppend(path);
  again.Write("e");
  EXPECT_EQ(ReadFileBytes(path), "abcde");
  // A stream assigned over another lets the other's file go and keeps
  // writing its own.
  auto other = platform::TFileStream::Create(dir / "other.txt");
  // This assignment releases other.txt, which is why OpenForAppend on it succeeds. other now
  // writes log.txt, giving abcdef there and only g in other.txt, which Create had left empty.
  other = std::move(again);
  other.Write("f");
  platform::TFileStream::OpenForAppend(dir / "other.txt").Write("g");
  EXPECT_EQ(ReadFileBytes(path), "abcdef");
  EXPECT_EQ(ReadFileBytes(dir / "other.txt"), "g");
  try {
    // Opening fails because the folder is missing. The message quotes the full path, and DiskFull
    // stays false.
    platform::TFileStream::OpenForAppend(dir / "no/such.txt");
    FAIL();
  } catch (const platform::EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + dir / "no/such.txt" + "\""),
              std::string::npos);
    EXPECT_FALSE(e.DiskFull());
  }
}

// Creating never empties a file another writer made: Create refuses the
// name, OpenOrCreate appends to it.
TEST(FileStreamTest, CreatingNeverEmptiesAnotherWritersFile) {
  TempDir dir;
  const std::string path = dir / "day.txt";
  WriteFileBytes(path, "theirs\n");
  try {
    // Create refuses an existing name with EFCreateError carrying the system code EEXIST, and it
    // leaves the bytes alone.
    platform::TFileStream::Create(path);
    FAIL() << "an existing file was created again";
  } catch (const platform::EFCreateError& e) {
    EXPECT_EQ(e.Code(), EEXIST);
  }
  EXPECT_EQ(ReadFileBytes(path), "theirs\n");

  bool created = true;
  {
    // created starts true, so the check below proves that OpenOrCreate set it to false for an
    // existing file.
    auto s = platform::TFileStream::OpenOrCreate(path, created);
    EXPECT_FALSE(created);
    // "theirs\n" is 7 bytes. Tail(3) gives its last three, and Tail(100) asks for more than the
    // file holds and gets the whole file.
    EXPECT_EQ(s.Size(), 7u);
    EXPECT_EQ(s.Tail(3), "rs\n");
    EXPECT_EQ(s.Tail(100), "theirs\n");
    s.Write("ours\n");
    // Written counts only what this stream wrote (the 5 bytes of "ours\n"), not the 12 bytes now
    // in the file.
    EXPECT_EQ(s.Written(), 5u);
  }
  EXPECT_EQ(ReadFileBytes(path), "theirs\nours\n");
  {
    // A new file reports created and has an empty tail.
    auto s = platform::TFileStream::OpenOrCreate(dir / "new.txt", created);
    EXPECT_TRUE(created);
    EXPECT_EQ(s.Tail(4), "");
  }
}

}  // namespace

#include "platform/SharedLibrary.h"

namespace {

#ifdef _WIN32
// An empty file, a text-only file and a missing file must each be refused with a non-empty reason.
// kernel32 loads, one of its exports resolves, and the reason for a missing symbol names that
// symbol.
TEST(SharedLibraryTest, LoaderReasonsAndSymbols) {
  TempDir dir;
  // Files that are no library, and a folder, are refused with the loader's
  // reason; a system library loads and its symbols resolve.
  WriteFileBytes(dir / "empty.dll", "");
  WriteFileBytes(dir / "text.dll", std::string(200, 't'));
  for (const std::string& file : {dir / "empty.dll", dir / "text.dll", dir / "missing.dll"}) {
    std::string why;
    EXPECT_EQ(platform::LoadSharedLibrary(file, &why), nullptr) << file;
    EXPECT_FALSE(why.empty()) << file;
  }
  std::string why;
  void* kernel = platform::LoadSharedLibrary("kernel32.dll", &why);
  ASSERT_NE(kernel, nullptr) << why;
  EXPECT_NE(platform::FindSymbol(kernel, "GetTickCount", &why), nullptr);
  EXPECT_EQ(platform::FindSymbol(kernel, "no_such_symbol_here", &why), nullptr);
  EXPECT_NE(why.find("no_such_symbol_here"), std::string::npos) << why;
  platform::FreeSharedLibrary(kernel);
  // A full path written with forward slashes, as a settings file may hold it.
  const char* windows = std::getenv("SystemRoot");
  ASSERT_NE(windows, nullptr);
  std::string slashed = std::string(windows) + "/system32/kernel32.dll";
  // Replacing every backslash also rewrites the separators inside SystemRoot itself, so the whole
  // path uses forward slashes.
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  kernel = platform::LoadSharedLibrary(slashed, &why);
  EXPECT_NE(kernel, nullptr) << slashed << ": " << why;
  platform::FreeSharedLibrary(kernel);
}
#else
// Each case pairs something the loader rejects (an empty file, 200 bytes of text, or the folder
// itself) with a substring the reason it reports must contain.
TEST(SharedLibraryTest, LoaderReasonsAndSymbols) {
  TempDir dir;
  struct Case {
    std::string file;
    std::string reason;
  } cases[] = {
      {dir / "empty.so", "file too short"},
      {dir / "text.so", "invalid ELF header"},
      {dir.path(), "Is a directory"},
  };
  WriteFileBytes(dir / "empty.so", "");
  WriteFileBytes(dir / "text.so", std::string(200, 't'));
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(platform::LoadSharedLibrary(c.file, &why), nullptr) << c.file;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  std::string why;
  void* libc = platform::LoadSharedLibrary("libc.so.6", &why);
  ASSERT_NE(libc, nullptr) << why;
  EXPECT_NE(platform::FindSymbol(libc, "strlen", &why), nullptr);
  EXPECT_EQ(platform::FindSymbol(libc, "no_such_symbol_here", &why), nullptr);
  // The reason for a missing symbol must carry the loader's text naming that symbol.
  EXPECT_NE(why.find("undefined symbol: no_such_symbol_here"), std::string::npos) << why;
  platform::FreeSharedLibrary(libc);
}

#endif

}  // namespace

#include "platform/ClientLibraryName.h"

namespace {

TEST(ClientLibraryNameTest, TheClientPackagesFileNames) {
  const struct {
    const char* name;
    bool matches;
  } cases[] = {
#ifdef _WIN32
      {"fbclient.dll", true},
      {"FBClient.DLL", true},
      {"fbclient.dll.bak", false},
      {"xfbclient.dll", false},
      {"fbclient.so", false},
      {"libfbclient.so.2", false},
      {"", false},
#else
      {"libfbclient.so", true},
      {"libfbclient.so.2", true},
      {"libfbclient.so.3.0.11", true},
      {"libfbclient.so2", false},
      {"libfbclient.s", false},
      {"xlibfbclient.so", false},
      {"LIBFBCLIENT.SO", false},
      {"fbclient.dll", false},
      {"libfbclient.so.2.bak", true},
      {"libfbclient.a", false},
      {"", false},
#endif
  };
  // Each case's name is streamed into its failure message, so a wrong case is named.
  for (const auto& c : cases) EXPECT_EQ(platform::IsClientLibraryName(c.name), c.matches) << c.name;
}

}  // namespace
