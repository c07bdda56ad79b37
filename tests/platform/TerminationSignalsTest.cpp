// SIGTERM and SIGINT reach a program that has loaded the Firebird client
// library, whose own handlers would otherwise swallow them. Each case runs a
// real child process (termination_signals_child) that loads the library.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/SignalMasks.h"

namespace {

// A child with its standard output on a pipe, read line by line.
class TChild {
 public:
  explicit TChild(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    std::vector<char*> argv;
    args.insert(args.begin(), OXBRIN_SIGNAL_CHILD);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
  }
  ~TChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (out_) std::fclose(out_);
  }
  // The next line without its end; empty at the end of the output.
  std::string Line() {
    std::string line;
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') line += static_cast<char>(c);
    return line;
  }
  void Signal(int s) { ::kill(pid_, s); }
  pid_t Pid() const { return pid_; }
  // Exit code, or 128 + signal for a child that was killed.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

TEST(TerminationSignals, TheClientLibraryCatchesThemInAPlainProgram) {
  // What the catching works against: the library's own handlers.
  TChild child({"plain"});
  const std::string caught = child.Line();
  ASSERT_EQ(child.Line(), "ready") << caught;
  EXPECT_TRUE(MaskHas(caught, SIGTERM)) << caught;
  EXPECT_TRUE(MaskHas(caught, SIGINT)) << caught;
}

TEST(TerminationSignals, EachSignalReachesTheProgramOnItsOwnThread) {
  struct TCase {
    std::vector<int> signals;
  } cases[] = {{{SIGTERM}}, {{SIGINT}}, {{SIGTERM, SIGINT}}, {{SIGINT, SIGINT, SIGTERM}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signals.size());
    TChild child({"catch", std::to_string(c.signals.size())});
    child.Line();  // the handler mask, whatever the library set
    ASSERT_EQ(child.Line(), "ready");
    // No thread, the library's included, may take them in a handler: were
    // one to, the signal would be lost and the child would never end.
    ASSERT_GE(ThreadMasks(child.Pid()).size(), 2u);  // the child's main thread and the library's
    ASSERT_EQ(ThreadsTakingTerminationSignals(child.Pid()), std::vector<std::string>());
    for (int s : c.signals) {
      child.Signal(s);
      // Sent one at a time: a pending signal of a kind merges with the next.
      EXPECT_EQ(child.Line(), "signal " + std::to_string(s) + " requested yes");
    }
    EXPECT_EQ(child.Line(), "done");
    EXPECT_EQ(child.Wait(), 0);
  }
}

TEST(TerminationSignals, AForkedChildDoesNotKeepThemBlocked) {
  TChild child({"fork"});
  child.Line();
  const std::string blocked = child.Line();
  ASSERT_NE(blocked.find("SigBlk"), std::string::npos) << blocked;
  EXPECT_FALSE(MaskHas(blocked, SIGTERM)) << blocked;
  EXPECT_FALSE(MaskHas(blocked, SIGINT)) << blocked;
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
