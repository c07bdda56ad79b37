// oxbrin-sc as a real program over a private registry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "service/ScmTestSupport.h"

namespace {

class ScTool : public ::testing::Test {
 protected:
  TRunResult Sc(const std::string& args) {
    return RunCommand(Quote(OXBRIN_SC_PATH) + " " + args + " 2>&1");
  }
  TScopedRegistry reg;
};

TEST_F(ScTool, FullCycleOfTheStandInAgent) {
  std::string exe = PlaceAgent(reg.Scratch("agent"), "tool");
  ASSERT_EQ(RunCommand(Quote(exe) + " /install  /silent").exit_code, 0);
  const std::string name = "OxbrinService_tool";

  TRunResult r = Sc("list");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, name + "\tSERVICE_STOPPED\tOxbrinService\n");

  r = Sc("qc " + name);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("BINARY_PATH_NAME: \"" + exe + "\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("START_TYPE: 2 AUTO_START\n"), std::string::npos) << r.out;

  r = Sc("query " + name);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "SERVICE_STOPPED\n");

  EXPECT_EQ(Sc("start " + name).exit_code, 0);
  EXPECT_EQ(Sc("query " + name).out, "SERVICE_RUNNING\n");
  EXPECT_EQ(Sc("stop " + name).exit_code, 0);
  EXPECT_EQ(Sc("query " + name).out, "SERVICE_STOPPED\n");
  EXPECT_EQ(Sc("start " + name + " somearg").exit_code, 0);
  EXPECT_EQ(Sc("stop " + name).exit_code, 0);

  EXPECT_EQ(Sc("delete " + name).exit_code, 0);
  r = Sc("delete " + name);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("does not exist"), std::string::npos) << r.out;
}

// A service registered by hand, as an administrator registers a Firebird
// server: its binary path and names as given, started on demand.
TEST_F(ScTool, CreateRegistersAServiceByHand) {
  const std::string bin = "\"/opt/Firebird 3/bin/firebird\" -s";
  TRunResult r = Sc("create FirebirdServerDefault " + Quote(bin) + " 'Firebird Server'");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "FirebirdServerDefault created\n");
  r = Sc("qc FirebirdServerDefault");
  EXPECT_NE(r.out.find("BINARY_PATH_NAME: " + bin + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("START_TYPE: 3 DEMAND_START\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DISPLAY_NAME: Firebird Server\n"), std::string::npos) << r.out;
  EXPECT_EQ(Sc("query FirebirdServerDefault").out, "SERVICE_STOPPED\n");

  // Without a display name the key name is shown; a name taken is refused.
  EXPECT_EQ(Sc("create Plain /bin/true").exit_code, 0);
  EXPECT_NE(Sc("qc Plain").out.find("DISPLAY_NAME: Plain\n"), std::string::npos);
  r = Sc("create plain /bin/false");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("cannot create plain: "), std::string::npos) << r.out;
  EXPECT_NE(Sc("qc Plain").out.find("BINARY_PATH_NAME: /bin/true\n"), std::string::npos);
}

// A record folder is read by regular files only: a FIFO named like a
// record (nothing ever writes to it) is passed over instead of holding the
// listing for ever. The tool runs under a bounded wait that kills it. A
// large file named like a record (a stray log of gigabytes would be read
// into memory whole) is passed over as well.
TEST_F(ScTool, OnlyRegularFilesAreRecords) {
  ASSERT_EQ(Sc("create Real /bin/true").exit_code, 0);
  ASSERT_EQ(::mkfifo((reg.folder() + "/fifo.svc").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((reg.folder() + "/real.state").c_str(), 0644), 0);
  std::filesystem::create_directory(reg.folder() + "/folder.svc");
  {
    std::ofstream big(reg.folder() + "/big.svc", std::ios::binary);
    big << "Name=big\nBinaryPath=/bin/true\n" << std::string(2 * 1024 * 1024, '\n');
  }
  for (const char* args : {"list", "query Real", "query fifo", "qc fifo", "qc big"}) {
    SCOPED_TRACE(args);
    TRunResult r = RunCommand("timeout -s KILL 30 " + Quote(OXBRIN_SC_PATH) + " " + args + " 2>&1");
    EXPECT_NE(r.exit_code, 137) << "killed after the bounded wait: it hung";
    if (std::string(args) == "list") {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out, "Real\tSERVICE_STOPPED\tReal\n");
    } else if (std::string(args) == "query Real") {
      EXPECT_EQ(r.out, "SERVICE_STOPPED\n");
    } else {
      EXPECT_EQ(r.exit_code, 1) << r.out;
    }
  }
}

TEST_F(ScTool, FailuresSayWhatWentWrong) {
  const struct {
    const char* args;
    int code;
    const char* says;
  } cases[] = {
      {"query Nope", 1, "ERROR OpenService\n"},
      {"start Nope", 1, "is not installed"},
      {"stop Nope", 1, "is not installed"},
      {"qc Nope", 1, "does not exist"},
      {"", 2, "usage:"},
      {"query", 2, "usage:"},
      {"frobnicate x", 2, "usage:"},
      {"create OnlyName", 2, "usage:"},
      {"create Name /bin/true Display extra", 2, "usage:"},
      {"create 'bad/name' /bin/true", 1, "cannot create bad/name: "},
      {"create Name ''", 1, "cannot create Name: "},
      {"start Ghost", 1, "cannot start Ghost: The system cannot find the file specified."},
  };
  ASSERT_EQ(Sc("create Ghost /nonexistent/ghost").exit_code, 0);
  for (const auto& c : cases) {
    TRunResult r = Sc(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
}

// A start that waits for a service that stays "start pending" (a wait hint
// of ten minutes) ends at once on SIGTERM or SIGINT, saying why.
TEST_F(ScTool, TerminationSignalEndsAWaitingStart) {
  using namespace platform::scm;
  const std::string bin = Quote(SCM_TEST_HELPER_PATH) + " service slow-start";
  ASSERT_EQ(Sc("create SlowStart " + Quote(bin)).exit_code, 0);
  TempDir out;
  int previous_pid = 0;  // the killed service's record still says "start pending"
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    const std::string err_file = out / ("stderr" + std::to_string(signal_number));
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::freopen(err_file.c_str(), "w", stderr);
      ::execl(OXBRIN_SC_PATH, OXBRIN_SC_PATH, "start", "SlowStart", nullptr);
      ::_exit(127);
    }
    // Signalled once the service reports its long start (at most 10 s).
    ScHandle m = ScOpenSCManager("", "", SC_MANAGER_CONNECT);
    ScHandle s = ScOpenService(m.get(), "SlowStart", SERVICE_QUERY_STATUS);
    SERVICE_STATUS st{};
    for (int i = 0; i < 500; ++i) {
      if (ScQueryServiceStatus(s.get(), &st) && st.dwCurrentState == SERVICE_START_PENDING &&
          st.dwWaitHint > 1000 && reg.PidOf("slowstart") != previous_pid) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(st.dwCurrentState, SERVICE_START_PENDING);
    ::kill(pid, signal_number);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, not at a safe point";
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    const std::string err = ReadFileBytes(err_file);
    const std::string last =
        "oxbrin-sc: interrupted by signal " + std::to_string(signal_number) + "\n";
    EXPECT_TRUE(err.size() >= last.size() &&
                err.compare(err.size() - last.size(), last.size(), last) == 0)
        << err;
    previous_pid = reg.PidOf("slowstart");
    reg.KillAll();
  }
}

}  // namespace
