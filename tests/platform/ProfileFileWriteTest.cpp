// How a settings file is written beside other writers: owner, group and mode
// survive a write, a file that may not be written is refused with the usual
// error, and writers in several processes do not lose each other's keys.
// Owners, modes and forked writers are POSIX matters; a file that may not be
// written is refused on every system.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "common/TempDir.h"
#include "platform/ProfileFile.h"

using platform::TProfileFile;

namespace {

// Every file in these tests starts with this content. Finding ServiceName afterwards shows a write
// kept the other keys.
const std::string kContent = "[Service]\r\nServiceName=shop\r\n";

#ifndef _WIN32
// A failed stat is not reported; the result then stays zero-filled, and the owner and mode checks
// fail.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// Runs body in a child process as user and group 65534; answers its exit code.
int AsAnotherUser(const std::function<int()>& body) {
  // The child runs body and leaves with _exit so it does not go on running the test program, while
  // the parent waits for it.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group is changed first, while the process still has root's rights to change it. If
    // either change fails, the child exits with 100.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that did not exit normally, such as one killed by a signal, is reported as 200, so it
  // never reads as the body's 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}
#endif

TEST(ProfileFileWrite, KeepsOwnerGroupAndMode) {
#ifdef _WIN32
  GTEST_SKIP() << "owners, groups and modes of files are POSIX matters";
#else
  // Setting the file's owner with chown needs root.
  ASSERT_EQ(::geteuid(), 0u) << "gives files away, so runs as root";
  struct TCase {
    const char* what;
    mode_t mode;
    bool through_link;  // written through a symbolic link to the file
    bool by_other;      // written by a user who may write it but not give it away
  } cases[] = {
      {"private", 0600, false, false},
      {"group-readable", 0640, false, false},
      {"through a link", 0664, true, false},
      {"world-writable, by another user", 0666, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The folder is opened to every user, so the case run as another user is not stopped by the
    // folder's own permissions.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string file = dir / "Oxbrin.ini";
    const std::string link = dir / "link.ini";
    WriteFileBytes(file, kContent);
    // These owner and group ids differ from root's, so a write that left the file owned by root
    // would be seen.
    ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.through_link) std::filesystem::create_symlink(file, link);
    // The link case writes through link.ini, but the checks below always stat the real file.
    const std::string written = c.through_link ? link : file;
    if (c.by_other) {
      EXPECT_EQ(AsAnotherUser([&] {
                  TProfileFile(written).WriteString("HTTPServer", "ServerPort", "8080");
                  return 0;
                }),
                0);
    } else {
      TProfileFile(written).WriteString("HTTPServer", "ServerPort", "8080");
    }
    const struct stat st = StatOf(file);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits that st_mode
    // also holds.
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(TProfileFile(file).ReadString("HTTPServer", "ServerPort", ""), "8080");
    EXPECT_EQ(TProfileFile(file).ReadString("Service", "ServiceName", ""), "shop");
    if (c.through_link) {
      EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
    // Only the settings file, plus the link in that case, may remain; any other entry was left
    // behind by the write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
              c.through_link ? 2 : 1)
        << "no temporary file left";
  }
#endif
}

// Each case builds a path that cannot be written, including a 304-character name. The write must
// fail with EProfileWrite naming the normalised path, and a regular file keeps its content.
TEST(ProfileFileWrite, AFileThatMayNotBeWrittenIsRefused) {
#ifndef _WIN32
  ASSERT_EQ(::geteuid(), 0u) << "root, who writes through a missing write permission";
#endif
  namespace fs = std::filesystem;
  TempDir dir;
  struct TCase {
    const char* what;
    std::string path;
    // make builds the unwritable thing at path. undo, where given, restores write permission or
    // clears the immutable flag after the check.
    std::function<void(const std::string&)> make;
    std::function<void(const std::string&)> undo;
  } cases[] = {
      {"read-only file", dir / "readonly.ini",
       [](const std::string& p) {
         WriteFileBytes(p, kContent);
         fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       [](const std::string& p) {
         fs::permissions(p, fs::perms::owner_write, fs::perm_options::add);
       }},
      {"name too long", dir / (std::string(300, 'x') + ".ini"), [](const std::string&) {}, {}},
      {"a folder", dir / "folder.ini", [](const std::string& p) { fs::create_directory(p); }, {}},
#ifndef _WIN32
      {"immutable file", dir / "immutable.ini",
       [](const std::string& p) {
         WriteFileBytes(p, kContent);
         ASSERT_EQ(std::system(("chattr +i '" + p + "'").c_str()), 0);
       },
       [](const std::string& p) { std::system(("chattr -i '" + p + "'").c_str()); }},
      {"symbolic link loop",
       dir / "loop-a.ini",
       [&](const std::string& p) {
         std::filesystem::create_symlink(dir / "loop-b.ini", p);
         std::filesystem::create_symlink(p, dir / "loop-b.ini");
       },
       {}},
      {"a pipe", dir / "pipe.ini", [](const std::string& p) { ::mkfifo(p.c_str(), 0666); }, {}},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(c.path);
    // error starts as "none", so a write that throws nothing fails the comparison. Any other
    // exception is recorded with its own prefix, so it fails too.
    std::string error = "none";
    try {
      TProfileFile(c.path).WriteString("HTTPServer", "ServerPort", "8080");
    } catch (const EProfileWrite& e) {
      error = e.what();
    } catch (const std::exception& e) {
      error = std::string("another error: ") + e.what();
    }
    // The system's own spelling of the path (backslashes on Windows).
    EXPECT_EQ(error, "Unable to write to " + fs::path(c.path).lexically_normal().string());
    std::error_code ec;
    // Content is compared only where the path is still a regular file. The error_code form keeps a
    // loop or an overlong name from throwing here.
    if (std::filesystem::is_regular_file(c.path, ec)) {
      EXPECT_EQ(ReadFileBytes(c.path), kContent);
    }
    if (c.undo) c.undo(c.path);
  }
}

TEST(ProfileFileWrite, WritersInSeveralProcessesKeepEveryKey) {
#ifdef _WIN32
  GTEST_SKIP() << "the writers are forked processes";
#else
  TempDir dir;
  const std::string file = dir / "Oxbrin.ini";
  WriteFileBytes(file, kContent);
  // Four processes each write 300 keys of their own, 1200 in all, into the same section at the
  // same time.
  constexpr int kWriters = 4, kKeys = 300;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    // Each child writes with its own object and leaves with _exit, so only the parent runs the
    // checks.
    if (pid == 0) {
      TProfileFile ini(file);
      for (int k = 0; k < kKeys; ++k) {
        ini.WriteString("Keys", "W" + std::to_string(w) + "K" + std::to_string(k),
                        std::to_string(k));
      }
      ::_exit(0);
    }
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A writer that crashed or exited with a nonzero code fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TProfileFile ini(file);
  // Every key from every writer must be present with its own value, and the original ServiceName
  // must survive all the rewrites.
  EXPECT_EQ(ini.ReadSection("Keys").size(), static_cast<std::size_t>(kWriters * kKeys));
  int kept = 0;
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeys; ++k) {
      kept += ini.ReadString("Keys", "W" + std::to_string(w) + "K" + std::to_string(k), "") ==
              std::to_string(k);
    }
  }
  EXPECT_EQ(kept, kWriters * kKeys);
  EXPECT_EQ(ini.ReadString("Service", "ServiceName", ""), "shop");
#endif
}

}  // namespace
