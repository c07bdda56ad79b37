// The real window program, connected to a database (so the Firebird client
// has installed its own signal handlers), ends cleanly on SIGTERM and SIGINT
// as if its close button were pressed.
#include <signal.h>

#include <chrono>
#include <cstdio>

#include "app_db/WindowDatabaseSupport.h"
#include "common/SignalMasks.h"

namespace {

// The window program without a display, its start-up probe on: standard
// output gives "startup-probe: shown" once the window is on screen; standard
// input stays open, so the probe never closes the window itself.
class TWindowProgram {
 public:
  TWindowProgram(const std::string& folder, const std::string& scm) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
          v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("OXBRIN_", 0) == 0) {
        continue;
      }
      env.push_back(v);
    }
    env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "OXBRIN_STARTUP_PROBE=1",
                           "OXBRIN_PROGRAM_DIR=" + folder, "OXBRIN_SCM_DIR=" + scm});
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = OXBRIN_GUI_BINARY;
    char* argv[] = {program.data(), nullptr};
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = ::fdopen(out[0], "r");
  }
  ~TWindowProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    ::close(input_);
    std::fclose(output_);
  }
  pid_t Pid() const { return pid_; }
  // The next line of its standard output; empty once it has ended.
  std::string Line() {
    std::string line;
    int c;
    while ((c = std::fgetc(output_)) != EOF && c != '\n') line += static_cast<char>(c);
    return line;
  }
  // Its exit code, or 128 + signal when a signal ended it.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

class TWindowSignalTest : public TWindowDatabaseTest {};

TEST_F(TWindowSignalTest, ConnectedWindowClosesOnEachSignal) {
  db_ = std::make_unique<TTestDatabase>();
  WriteDatabase(SharedTestServer(), db_->Path());
  TempDir scm;
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    TWindowProgram program(dir_.path(), scm.path());
    ASSERT_EQ(program.Line(), "startup-probe: shown");
    // The window has attached to the database at start-up.
    auto watcher = db_->Connect();
    EXPECT_GE(watcher->FastSQLInt("select count(*) from MON$ATTACHMENTS where MON$REMOTE_PID = " +
                                  std::to_string(program.Pid())),
              1);
    watcher.reset();
    // No thread, the client library's included, may take the signals in a
    // handler: the signal would be lost and the window would stay.
    ASSERT_EQ(ThreadsTakingTerminationSignals(program.Pid()), std::vector<std::string>());
    const auto sent = std::chrono::steady_clock::now();
    ::kill(program.Pid(), signal_number);
    EXPECT_EQ(program.Wait(), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    std::printf("signal %d: the window ended %lld ms after it\n", signal_number,
                static_cast<long long>(took.count()));
  }
}

}  // namespace
