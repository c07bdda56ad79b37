// The stand-in agent as a real program: its install and uninstall switches,
// its run as the service, and its HTTP debug-log switch.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "agent/DebugLogQuery.h"
#include "common/LogText.h"
#include "service/ScmTestSupport.h"
#include "service/ServiceWork.h"

using namespace platform::scm;

namespace {

// The fixture holds a scoped registry, the scratch folder and the placed agent program. Place must
// run before Run or the log helpers, because they use folder and exe.
class Agent : public ::testing::Test {
 protected:
  std::string Place(const std::string& name, int port = 0, const std::string& addr = "127.0.0.1") {
    folder = reg.Scratch("agent");
    exe = PlaceAgent(folder, name, "Shop display", "Shop description", port, addr);
    return exe;
  }
  // Runs the placed program with args and discards its stderr. It can hand back the stdout text
  // and returns the exit code.
  int Run(const std::string& args, std::string* out = nullptr) {
    TRunResult r = RunCommand(Quote(exe) + " " + args + " 2>/dev/null");
    if (out) *out = r.out;
    return r.exit_code;
  }
  // The text of the agent's service log now.
  std::string ServiceLog() { return ReadChannelLog(folder, "CorvenaOxbrin_Service"); }
  // The text of the agent's service log, once it holds needle (at most 10 s).
  std::string WaitForServiceLog(const std::string& needle) {
    std::string text;
    // Polls every 20 ms and returns the last text read even if the needle never came, so callers
    // still assert on what it holds.
    for (int i = 0; i < 500; ++i) {
      text = ServiceLog();
      if (text.find(needle) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return text;
  }

  TScopedRegistry reg;
  std::string folder, exe;
};

TEST_F(Agent, InstallRegistersTheComposedNamesAndUninstallRemoves) {
  Place("shop1");
  std::string out;
  ASSERT_EQ(Run("/install", &out), 0);
  // An interactive install prints the composed service name, the fixed prefix plus the placed
  // name.
  EXPECT_NE(out.find("OxbrinService_shop1"), std::string::npos) << "interactive install tells";

  ScHandle m = ScOpenSCManager("", "", SC_MANAGER_CONNECT);
  ScHandle s = ScOpenService(m.get(), "OxbrinService_shop1", SERVICE_QUERY_CONFIG);
  ASSERT_TRUE(s);
  QUERY_SERVICE_CONFIG c;
  std::uint32_t needed = 0;
  ASSERT_TRUE(ScQueryServiceConfig(s.get(), &c, 8192, &needed));
  // The registered binary path must be the program path wrapped in double quotes.
  EXPECT_EQ(c.lpBinaryPathName, "\"" + exe + "\"");
  EXPECT_EQ(c.dwStartType, SERVICE_AUTO_START);
  // The display name is composed from the display text, while the service name comes from the
  // placed name.
  EXPECT_EQ(c.lpDisplayName, "OxbrinService_Shop display");
  std::string description;
  ASSERT_TRUE(ScQueryServiceDescription(s.get(), &description));
  EXPECT_EQ(description, "Shop description");

  // Each outcome is in the service log by the time the program has ended.
  EXPECT_NE(ServiceLog().find("Service OxbrinService_shop1 installed"), std::string::npos);

  // Installing the same name a second time must end with a nonzero exit code.
  EXPECT_NE(Run("/install  /silent"), 0) << "a second install fails";
  ASSERT_EQ(Run("/uninstall"), 0);
  EXPECT_FALSE(ServiceExists("OxbrinService_shop1"));
  EXPECT_NE(ServiceLog().find("Service OxbrinService_shop1 removed"), std::string::npos);
  EXPECT_NE(Run("/uninstall"), 0) << "nothing left to remove";
  // An unknown switch and no switch at all both exit with code 2.
  EXPECT_EQ(Run("/bogus"), 2);
  EXPECT_EQ(Run(""), 2);
}

TEST_F(Agent, SilentInstallPrintsNothingAndDefaultNameWhenEmpty) {
  // An empty name gives the bare service name with no suffix.
  Place("");
  std::string out;
  ASSERT_EQ(Run("/install  /silent", &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(ServiceExists("OxbrinService"));
}

TEST_F(Agent, RunsAsServiceAndSwitchesItsDebugLogOverHttp) {
  int port = FreeLoopbackPort();
  // The agent listens on all interfaces, while the client below connects over loopback.
  Place("dbg", port, "0.0.0.0");
  ASSERT_EQ(Run("/install  /silent"), 0);
  ASSERT_TRUE(StartServiceByName("OxbrinService_dbg", ""));

  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(3, 0);
  cli.set_read_timeout(3, 0);
  // Enable=true answers 200 with body "true"; a plain GET afterwards reads back the current state.
  auto res = cli.Get("/DebugLog?Enable=true");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "true");
  EXPECT_EQ(cli.Get("/DebugLog")->body, "true");
  EXPECT_NE(WaitForServiceLog("DebugLog switched on").find("DebugLog switched on"),
            std::string::npos);

  res = cli.Get("/DebugLog?Enable=false");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "false");
  // A value other than true or false gets 400 and leaves the switch as it was, as the next GET
  // shows.
  EXPECT_EQ(cli.Get("/DebugLog?Enable=maybe")->status, 400);
  EXPECT_EQ(cli.Get("/DebugLog")->body, "false");

  ASSERT_TRUE(StopServiceByName("OxbrinService_dbg", true));
  // Once the service has stopped the connection fails, so Get gives an empty result.
  EXPECT_FALSE(cli.Get("/DebugLog")) << "the switch ends with the service";
}

// The pid of the running process whose program is exe, or 0.
pid_t ProcessOf(const std::string& exe) {
  // Scans /proc and compares each entry's exe link with exe; entries whose link cannot be read are
  // skipped by the error code.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    std::error_code link_ec;
    const auto target = std::filesystem::read_symlink(e.path() / "exe", link_ec);
    if (!link_ec && target == exe) return std::stoi(e.path().filename().string());
  }
  return 0;
}

TEST_F(Agent, TerminationSignalStopsTheServiceAsAStopControlDoes) {
  // The same check runs for SIGTERM and SIGINT, each with its own name, folder and port, so the
  // two services do not clash.
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    const std::string name = "sig" + std::to_string(signal_number);
    folder = reg.Scratch(name);
    exe = PlaceAgent(folder, name, name, "", FreeLoopbackPort());
    ASSERT_EQ(Run("/install  /silent"), 0);
    ASSERT_TRUE(StartServiceByName("OxbrinService_" + name, ""));
    const pid_t pid = ProcessOf(exe);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, signal_number), 0);
    // Waits for the stop line, then expects the log to name the termination signal as the cause.
    const std::string log = WaitForServiceLog("Service OxbrinService_" + name + " stopped");
    EXPECT_NE(log.find("termination signal"), std::string::npos) << log;
    EXPECT_NE(log.find("Service OxbrinService_" + name + " stopped"), std::string::npos) << log;
    // Gives the process up to about 10 s to leave /proc before checking that it is gone.
    for (int i = 0; i < 500 && ProcessOf(exe) == pid; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ProcessOf(exe), 0);
    EXPECT_EQ(ServiceStatusText("OxbrinService_" + name), "SERVICE_STOPPED");
  }
}

TEST_F(Agent, BusyPortEndsTheStartAsStopped) {
  // Hold the port with a listening socket of our own.
  httplib::Server blocker;
  // The port stays bound for the whole test, because blocker lives until the test ends.
  int port = blocker.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  Place("busy", port);
  ASSERT_EQ(Run("/install  /silent"), 0);
  // The start must fail, and the service must end up stopped rather than left starting.
  EXPECT_FALSE(StartServiceByName("OxbrinService_busy", ""));
  EXPECT_EQ(ServiceStatusText("OxbrinService_busy"), "SERVICE_STOPPED");
}

}  // namespace

// The agent's answer to the query of GET /DebugLog as it comes on the wire.
TEST(DebugLogQuery, AnswersFromTheRawQuery) {
  // Each case holds the raw query, the switch state before it, and the expected status, body and
  // switch (nullopt when the state must not change).
  struct Case {
    const char* query;
    bool current;
    int status;
    const char* body;
    std::optional<bool> switched;
  } cases[] = {
      {"Enable=true", false, 200, "true", true},
      {"Enable=FALSE", true, 200, "false", false},
      {"Enable=%74rue", false, 200, "true", true},
      {"Ena%62le=false", true, 200, "false", false},
      {"", true, 200, "true", std::nullopt},
      {"enable=true", false, 200, "false", std::nullopt},  // names compare exactly
      {"x=1&&Enable=true&Enable=false", false, 200, "true", true},
      {"Enable=false=true", false, 400, "Enable must be true or false", std::nullopt},
      {"Enable", false, 400, "Enable must be true or false", std::nullopt},
      {"Enable=tr+ue", false, 400, "Enable must be true or false", std::nullopt},
      {"Enable=true%", false, 400, "Enable must be true or false", std::nullopt},
      {"Enable=%u0074rue", false, 400, "Enable must be true or false", std::nullopt},
  };
  // Names and values are percent-decoded (%74 gives 't'), and of several Enable pairs the first
  // wins. Empty pairs are skipped, and values ignore letter case. A missing or second "=", a "+",
  // a lone "%" or a %u escape gives 400.
  for (const Case& c : cases) {
    // Only the parsed answer is checked; no server runs here.
    const TDebugLogAnswer a = AnswerDebugLogQuery(c.query, c.current);
    EXPECT_EQ(a.Status, c.status) << c.query;
    EXPECT_EQ(a.Body, c.body) << c.query;
    EXPECT_EQ(a.Switch, c.switched) << c.query;
  }
}
