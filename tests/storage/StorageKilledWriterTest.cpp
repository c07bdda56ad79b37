// Writers killed in the middle of a save, in child processes stopped
// there (storage_save_child), and what the next initialisation of the
// storage makes of the temporary files they leave.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "storage/StorageTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A storage_save_child process stopped in the middle of a write; killed
// when the object goes.
class TStalledWriter {
 public:
  TStalledWriter(const std::string& program_folder, const std::string& mode) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string path = STORAGE_SAVE_CHILD_PATH;
    char* argv[] = {path.data(), const_cast<char*>(program_folder.c_str()),
                    const_cast<char*>(mode.c_str()), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    reader_ = out[0];
  }
  ~TStalledWriter() {
    Kill();
    if (reader_ >= 0) ::close(reader_);
  }
  // True once the child says it is writing (at most 60 s).
  bool Writing() {
    std::string got;
    pollfd p{reader_, POLLIN, 0};
    while (got.find('\n') == std::string::npos && ::poll(&p, 1, 60000) == 1) {
      char buf[64];
      ssize_t n = ::read(reader_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got == "writing\n";
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int reader_ = -1;
};

}  // namespace

using Storage = StorageFixture;

// Processes killed in the middle of a write leave their temporary files in
// Temp; the next initialisation removes those and nothing else: not the
// file of a write still running in another process, not files of other
// names, not folders or links.
TEST_F(Storage, InitialisingRemovesTheTemporaryFilesOfKilledWriters) {
  TStalledWriter live(dir_, "sub");
  ASSERT_TRUE(live.Writing());
  std::set<std::string> held = FilesUnder(Root() + "Temp");
  ASSERT_EQ(held.size(), 1u);
  // Each writer's own initialisation removes what the one before left and
  // keeps the live one's file.
  for (const char* mode : {"sub", "save", "stream"}) {
    TStalledWriter killed(dir_, mode);
    ASSERT_TRUE(killed.Writing()) << mode;
    killed.Kill();
    std::set<std::string> now = FilesUnder(Root() + "Temp");
    ASSERT_EQ(now.size(), 2u) << mode;
    ASSERT_TRUE(now.count(*held.begin())) << mode;
  }
  const std::set<std::string> foreign = {"notes.txt", "Tmp12.tmp.bak", "tmp12.tmp",
                                         "TmpXY.tmp", "Tmp.tmp",       "Tmp123456789.tmp"};
  for (const std::string& name : foreign) PutFile(Root() + "Temp/" + name, "keep");
  fs::create_directories(Root() + "Temp/Tmp1A.tmp");
  fs::create_symlink(dir_ + "/outside", Root() + "Temp/Tmp2B.tmp");
  PutFile(dir_ + "/outside", "keep");

  TLocalStorage::Initialize("", 0, false, "");
  TLocalStorage::Finalize();

  std::set<std::string> want = held;
  want.insert(foreign.begin(), foreign.end());
  want.insert({"Tmp1A.tmp", "Tmp2B.tmp"});
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Root() + "Temp"))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, want);
  EXPECT_TRUE(fs::is_symlink(Root() + "Temp/Tmp2B.tmp"));
  EXPECT_EQ(FileText(dir_ + "/outside"), "keep");
}
