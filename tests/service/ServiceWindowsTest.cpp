// ServiceWork over the real Windows service control manager: services of
// the test helper started with and without an argument, a start that fails,
// the catalogue with its configuration reads and the Firebird paths, and
// the stand-in agent installed by bare name, started, switched over HTTP,
// stopped and removed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/TempDir.h"
#include "platform/ProgramFolder.h"
#include "platform/Utf8Path.h"
#include "platform/scm/Process.h"
#include "platform/scm/Scm.h"
#include "service/ServiceWait.h"
#include "service/ServiceWork.h"

// After the service headers: the system's headers define the manager's
// names as macros of the same values, which the code below uses bare.
#include "service/WinsockTestSupport.h"

#include <algorithm>
#include <map>

namespace scm = platform::scm;

namespace {

std::string BesideTest(const std::string& file) {
  return (std::filesystem::path(platform::ExecutablePath()).parent_path() / file).string();
}

// A deleted name may linger a moment in the manager: poll for it.
bool Gone(const std::string& name) {
  for (int i = 0; i < 200 && ServiceExists(name); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return !ServiceExists(name);
}

class ServiceWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    TServiceWaitLimits limits;
    limits.SteadySettle = std::chrono::milliseconds(500);
    limits.NoProgress = std::chrono::milliseconds(20000);
    SetServiceWaitLimits(limits);
  }
  void TearDown() override {
    for (const auto& name : created_) {
      StopServiceByName(name, false);
      Delete(name);
    }
    SetServiceWaitLimits(TServiceWaitLimits{});
  }

  void Create(const std::string& name, const std::string& path,
              std::uint32_t start_type = SERVICE_DEMAND_START) {
    scm::ScHandle m = scm::ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(m) << scm::ScGetLastError();
    scm::ScHandle s =
        scm::ScCreateService(m.get(), name, "", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                             start_type, SERVICE_ERROR_NORMAL, path);
    ASSERT_TRUE(s) << name << ": " << scm::ScGetLastError();
    created_.push_back(name);
  }
  static void Delete(const std::string& name) {
    scm::ScHandle m = scm::ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    if (!m) return;
    scm::ScHandle s = scm::ScOpenService(m.get(), name, SERVICE_ALL_ACCESS);
    if (s) scm::ScDeleteService(s.get());
  }
  static std::string Helper(const std::string& mode, const std::string& extra = "") {
    return "\"" + BesideTest("scm_test_helper.exe") + "\" service " + mode +
           (extra.empty() ? "" : " " + extra);
  }

  std::vector<std::string> created_;
};

TEST_F(ServiceWindows, UnknownNameIsAbsentAndCannotBeOpened) {
  EXPECT_FALSE(ServiceExists("OxbrinNoSuchService"));
  EXPECT_EQ(ServiceStatusText("OxbrinNoSuchService"), "ERROR OpenService");
  EXPECT_FALSE(StartServiceByName("OxbrinNoSuchService", ""));
  EXPECT_FALSE(StopServiceByName("OxbrinNoSuchService", true));
  scm::ScHandle m = scm::ScOpenSCManager("", "", SC_MANAGER_CONNECT);
  ASSERT_TRUE(m);
  EXPECT_FALSE(scm::ScOpenService(m.get(), "OxbrinNoSuchService", SERVICE_QUERY_STATUS));
  EXPECT_EQ(scm::ScGetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceWindows, StartPassesExactlyTheOneArgumentOrNoneAndStops) {
  TempDir dir;
  const struct {
    const char* argument;
    std::vector<std::string> seen;  // what the service's main receives
  } cases[] = {
      {"", {"OxbrinArgs"}},
      {"x", {"OxbrinArgs", "x"}},
      {"two words", {"OxbrinArgs", "two words"}},
  };
  const std::string file = dir / "args.txt";
  Create("OxbrinArgs", Helper("normal", "\"" + file + "\""));
  for (const auto& c : cases) {
    std::filesystem::remove(file);
    ASSERT_TRUE(StartServiceByName("OxbrinArgs", c.argument)) << c.argument;
    EXPECT_EQ(ServiceStatusText("OxbrinArgs"), "SERVICE_RUNNING");
    std::ifstream in(file);
    std::vector<std::string> seen;
    for (std::string line; std::getline(in, line);) seen.push_back(line);
    EXPECT_EQ(seen, c.seen) << c.argument;
    EXPECT_TRUE(StopServiceByName("OxbrinArgs", true));
    EXPECT_EQ(ServiceStatusText("OxbrinArgs"), "SERVICE_STOPPED");
    // Stopping what is stopped ends at once with true.
    EXPECT_TRUE(StopServiceByName("OxbrinArgs", true));
  }
}

TEST_F(ServiceWindows, AServiceThatEndsWhileStartingFailsTheStart) {
  // Wine's manager keeps the last state such a service reported; the wait
  // ends by its bound on pending states without progress.
  TServiceWaitLimits limits = ServiceWaitLimits();
  limits.NoProgress = std::chrono::milliseconds(2000);
  SetServiceWaitLimits(limits);
  Create("OxbrinEarly", Helper("exit-early"));
  EXPECT_FALSE(StartServiceByName("OxbrinEarly", ""));
  EXPECT_NE(ServiceStatusText("OxbrinEarly"), "SERVICE_RUNNING");
}

TEST_F(ServiceWindows, CatalogueConfigurationAndFirebirdPaths) {
  const std::string server = R"("C:\Program Files\Firebird\bin\fbserver.exe" -s DefaultInstance)";
  Create("FirebirdServerOxbrinTest", server, SERVICE_AUTO_START);
  Create("FirebirdGuardianOxbrinTest", R"(C:\FB\fbguard.exe /s)");
  Create("firebird3oxbrin", R"(C:\other\fbserver.exe)");

  const auto paths = FirebirdServicePaths();
  auto has = [&](const std::string& p) {
    return std::find(paths.begin(), paths.end(), p) != paths.end();
  };
  EXPECT_TRUE(has(R"("C:\Program Files\Firebird\bin\fbserver.exe")"));
  EXPECT_TRUE(has(R"(C:\FB\fbguard.exe)"));
  EXPECT_FALSE(has(R"(C:\other\fbserver.exe)"));

  T_NTServices services;
  services.Refresh();
  std::map<std::string, TCvnNTServiceStartType> start_types;
  for (int i = 0; i < services.Count(); ++i) {
    TCvnNTService* s = services.GetServices(i);
    start_types[s->ServiceName()] = s->StartType();
  }
  EXPECT_EQ(start_types["FirebirdServerOxbrinTest"], sstAuto);
  EXPECT_EQ(start_types["FirebirdGuardianOxbrinTest"], sstDemand);
  EXPECT_EQ(start_types.count("firebird3oxbrin"), 1u);
  // The manager's own services are listed too.
  EXPECT_GT(services.Count(), 3);
  EXPECT_THROW(services.GetServices(services.Count()), EArgumentOutOfRangeException);
}

// One HTTP GET on loopback; the status line's code and the body.
std::pair<int, std::string> HttpGet(int port, const std::string& target) {
  const std::string reply = winsock_test::HttpGetReply(port, target);
  const auto sp = reply.find(' ');
  const auto body = reply.find("\r\n\r\n");
  if (sp == std::string::npos || body == std::string::npos) return {0, reply};
  return {std::atoi(reply.c_str() + sp + 1), reply.substr(body + 4)};
}

// Runs a program hidden, as the window runs the agent, and waits for it in
// the window's 50 ms steps; its exit code.
int RunHidden(const std::string& program, const std::string& parameters) {
  int error = 0;
  auto child = platform::TChildProcess::Launch(program, parameters, &error);
  if (!child) {
    ADD_FAILURE() << program << ": launch failed: " << error;
    return -1;
  }
  while (!child->WaitFor(std::chrono::milliseconds(50))) {
  }
  return child->ExitCode();
}

TEST_F(ServiceWindows, BareNameIsFoundBesideTheCallerAndItsExitCodeRead) {
  // The helper sits beside this program, as the agent sits beside the
  // window; query-loop of an unknown service answers 1.
  EXPECT_EQ(RunHidden("scm_test_helper", "query-loop OxbrinNoSuchService 1"), 1);
  int error = 0;
  EXPECT_FALSE(platform::TChildProcess::Launch("oxbrin_no_such_program", "", &error));
  EXPECT_NE(error, 0);
}

TEST_F(ServiceWindows, AgentInstallStartSwitchStopUninstall) {
  TempDir dir;
  const int port = winsock_test::FreeLoopbackPort();
  std::filesystem::copy_file(BesideTest("Oxbrin.exe"), dir / "Oxbrin.exe");
  WriteFileBytes(dir / "Oxbrin.ini",
                 "[HTTPServer]\r\nServerAddr=127.0.0.1\r\nServerPort=" + std::to_string(port) +
                     "\r\n[Service]\r\nServiceName=wine\r\nServiceDisplayName=wine\r\n"
                     "ServiceDescription=Oxbrin under Wine\r\n");
  const std::string name = "OxbrinService_wine";
  ASSERT_FALSE(ServiceExists(name));

  EXPECT_EQ(RunHidden(dir / "Oxbrin.exe", "/install  /silent"), 0);
  ASSERT_TRUE(ServiceExists(name));
  created_.push_back(name);
  EXPECT_EQ(ServiceStatusText(name), "SERVICE_STOPPED");

  ASSERT_TRUE(StartServiceByName(name, ""));
  EXPECT_EQ(ServiceStatusText(name), "SERVICE_RUNNING");
  const struct {
    const char* target;
    int status;
    const char* body;
  } requests[] = {
      {"/DebugLog?Enable=true", 200, "true"},
      {"/DebugLog", 200, "true"},
      {"/DebugLog?Enable=maybe", 400, "Enable must be true or false"},
      {"/DebugLog?Enable=FALSE", 200, "false"},
      {"/Other", 404, "Not found"},
  };
  for (const auto& r : requests) {
    auto [status, body] = HttpGet(port, r.target);
    EXPECT_EQ(status, r.status) << r.target;
    EXPECT_EQ(body, r.body) << r.target;
  }

  EXPECT_TRUE(StopServiceByName(name, true));
  EXPECT_EQ(ServiceStatusText(name), "SERVICE_STOPPED");
  EXPECT_EQ(RunHidden(dir / "Oxbrin.exe", "/uninstall"), 0);
  EXPECT_TRUE(Gone(name));
}

// The agent in a folder named outside ASCII takes the Oxbrin.ini beside it
// (the service's name comes from there) and leaves nothing beside that
// folder under a garbled name.
TEST_F(ServiceWindows, AgentInAFolderNamedOutsideAsciiUsesTheSettingsBesideIt) {
  using platform::PathFromUtf8;
  TempDir dir;
  const std::string folder = dir / "Агент Тест";
  ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(folder)));
  std::filesystem::copy_file(BesideTest("Oxbrin.exe"), PathFromUtf8(folder + "/Oxbrin.exe"));
  std::ofstream(PathFromUtf8(folder + "/Oxbrin.ini"), std::ios::binary)
      << "[Service]\r\nServiceName=uni\r\nServiceDisplayName=uni\r\n";
  const std::string name = "OxbrinService_uni";
  ASSERT_FALSE(ServiceExists(name));
  ASSERT_FALSE(ServiceExists("OxbrinService"));

  EXPECT_EQ(RunHidden(folder + "/Oxbrin.exe", "/install /silent"), 0);
  for (const char* installed : {"OxbrinService_uni", "OxbrinService"})
    if (ServiceExists(installed)) created_.push_back(installed);
  EXPECT_TRUE(ServiceExists(name));
  EXPECT_FALSE(ServiceExists("OxbrinService")) << "installed under the default name";
  EXPECT_EQ(RunHidden(folder + "/Oxbrin.exe", "/uninstall /silent"), 0);
  EXPECT_TRUE(Gone(name));

  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(PathFromUtf8(dir.path())))
    names.push_back(platform::Utf8FromPath(e.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{"Агент Тест"});
}

// oxbrin-sc takes a service name outside ASCII as it was typed: every
// command finds the service (main's argv would hold "?" for each letter the
// ANSI code page lacks).
TEST_F(ServiceWindows, ScToolFindsAServiceNamedOutsideAscii) {
  const std::string name = "OxbrinСлужба";
  Create(name, Helper("normal"));
  for (const char* command : {"query", "qc", "stop", "delete"})
    EXPECT_EQ(RunHidden("oxbrin-sc", std::string(command) + " " + name), 0) << command;
  EXPECT_TRUE(Gone(name));
}

}  // namespace
