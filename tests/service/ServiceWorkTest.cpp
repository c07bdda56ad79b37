// ServiceWork and the manager's Linux backend with real processes in a
// private registry: the stand-in agent installed, started, stopped and
// removed; services that die, refuse, never connect or take arguments; the
// catalogue, its "more data" enumeration and the Firebird paths; readers in
// other processes while a service writes its status.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "platform/Clock.h"
#include "platform/scm/Scm.h"
#include "platform/scm/posix/Spawn.h"
#include "service/ScmTestSupport.h"
#include "service/ServiceNames.h"
#include "service/ServiceWait.h"
#include "service/ServiceWork.h"

using namespace platform::scm;

namespace {

// Each test gets its own scoped registry through the reg field. SetUp sets process-wide
// service-wait limits and the connect time-out. They are global state, so TearDown must put them
// back, or later tests in the same binary inherit them.
class ServiceWork : public ::testing::Test {
 protected:
  // Short steady-settle and no-progress limits keep the waits inside each test brief. The 10 s
  // connect time-out stays well above the 300 ms one that a single test sets for itself.
  void SetUp() override {
    TServiceWaitLimits limits;
    limits.SteadySettle = std::chrono::milliseconds(200);
    limits.NoProgress = std::chrono::milliseconds(5000);
    SetServiceWaitLimits(limits);
    ScSetConnectTimeout(std::chrono::milliseconds(10000));
  }
  // The defaults restored here are the default-constructed wait limits, a 30 s connect time-out
  // and an enumeration answer limit of 256 * 1024 = 262144 bytes. The catalogue test and the
  // failing-start test each change one of these.
  void TearDown() override {
    SetServiceWaitLimits(TServiceWaitLimits{});
    ScSetConnectTimeout(std::chrono::milliseconds(30000));
    ScSetEnumAnswerLimit(256 * 1024);
  }

  // Registers a service directly with the manager.
  void Create(const std::string& name, const std::string& path,
              std::uint32_t start_type = SERVICE_DEMAND_START, const std::string& display = "") {
    // ASSERT_TRUE inside a void helper only leaves Create, not the calling test. A failed
    // registration is reported, but the test body goes on.
    ScHandle m = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(m) << ScGetLastError();
    ScHandle s = ScCreateService(m.get(), name, display, SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, start_type, SERVICE_ERROR_NORMAL, path);
    ASSERT_TRUE(s) << name << ": " << ScGetLastError();
  }
  // Helper("normal", "/tmp/a") gives "\"<helper path>\" service normal /tmp/a". The extra text is
  // not quoted, so an extra with a blank in it reaches the helper as several arguments.
  std::string Helper(const std::string& mode, const std::string& extra = "") {
    return "\"" SCM_TEST_HELPER_PATH "\" service " + mode + (extra.empty() ? "" : " " + extra);
  }

  // The registry folder holds each service's files under its lowercase name, as "reused.state" for
  // "Reused" shows. Scratch gives a folder of its own for test data.
  TScopedRegistry reg;
};

// Both the name-based helpers and the raw manager calls are checked on a name that was never
// created.
TEST_F(ServiceWork, UnknownNameIsAbsentAndCannotBeOpened) {
  EXPECT_FALSE(ServiceExists("NoSuchService"));
  EXPECT_EQ(ServiceStatusText("NoSuchService"), "ERROR OpenService");
  EXPECT_FALSE(StartServiceByName("NoSuchService", ""));
  EXPECT_FALSE(StopServiceByName("NoSuchService", true));
  ScHandle m = ScOpenSCManager("", "", SC_MANAGER_CONNECT);
  ASSERT_TRUE(m);
  EXPECT_FALSE(ScOpenService(m.get(), "NoSuchService", SERVICE_QUERY_STATUS));
  EXPECT_EQ(ScGetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  // A name that walks up out of the folder is refused as invalid rather than looked up, so it gets
  // a different error code from a plain unknown name.
  EXPECT_FALSE(ScOpenService(m.get(), "../escape", SERVICE_QUERY_STATUS));
  EXPECT_EQ(ScGetLastError(), ERROR_INVALID_NAME);
}

// ComposeServiceName turns the agent key "shop1" into the service key. The upper-case probe shows
// that this key equals "oxbrinservice_SHOP1" when letter case is ignored.
TEST_F(ServiceWork, AgentInstallStartStopRemove) {
  std::string folder = reg.Scratch("agent");
  std::string exe = PlaceAgent(folder, "shop1", "Shop", "Our shop");
  const std::string name = ComposeServiceName("shop1");

  // The doubled blank before /silent is part of the command line the agent has to accept; only
  // exit code 0 counts as a successful install.
  ASSERT_EQ(RunCommand(Quote(exe) + " /install  /silent").exit_code, 0);
  EXPECT_TRUE(ServiceExists(name));
  EXPECT_TRUE(ServiceExists("oxbrinservice_SHOP1")) << "names compare without letter case";
  EXPECT_EQ(ServiceStatusText(name), "SERVICE_STOPPED");

  EXPECT_TRUE(StartServiceByName(name, ""));
  EXPECT_EQ(ServiceStatusText(name), "SERVICE_RUNNING");
  EXPECT_TRUE(StartServiceByName(name, "")) << "a running service counts as started";

  EXPECT_TRUE(StopServiceByName(name, true));
  EXPECT_EQ(ServiceStatusText(name), "SERVICE_STOPPED");
  EXPECT_TRUE(StopServiceByName(name, true)) << "stopping a stopped service ends at once";

  // Restart, then stop without waiting: the stop is only sent.
  EXPECT_TRUE(StartServiceByName(name, ""));
  // With wait set to false, the call returns once the stop is sent. The poll that follows opens a
  // fresh manager and service handle on each try, and it reports failure if the open fails, so a
  // vanished service never satisfies the wait.
  EXPECT_TRUE(StopServiceByName(name, false));
  EXPECT_TRUE(WaitForServiceState(
      [&](SERVICE_STATUS* st) {
        ScHandle m = ScOpenSCManager("", "", SC_MANAGER_CONNECT);
        ScHandle s = ScOpenService(m.get(), name, SERVICE_QUERY_STATUS);
        return s && ScQueryServiceStatus(s.get(), st);
      },
      SERVICE_STOPPED));

  ASSERT_EQ(RunCommand(Quote(exe) + " /uninstall").exit_code, 0);
  EXPECT_FALSE(ServiceExists(name));
  EXPECT_EQ(ServiceStatusText(name), "ERROR OpenService");
}

// SIGKILL cannot be caught, so the service never gets to write a stopped state itself. Reading it
// as stopped has to come from the manager noticing that the process is gone.
TEST_F(ServiceWork, KilledServiceReadsStopped) {
  Create("Victim", Helper("normal"));
  ASSERT_TRUE(StartServiceByName("Victim", ""));
  // PidOf takes the lowercase name, as the registry files do.
  int pid = reg.PidOf("victim");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // The pid is gone (or a zombie until reaped): either way it reads stopped.
  EXPECT_TRUE(WaitForServiceState(
      [&](SERVICE_STATUS* st) {
        ScHandle m = ScOpenSCManager("", "", SC_MANAGER_CONNECT);
        ScHandle s = ScOpenService(m.get(), "Victim", SERVICE_QUERY_STATUS);
        return s && ScQueryServiceStatus(s.get(), st);
      },
      SERVICE_STOPPED));
  EXPECT_EQ(ServiceStatusText("Victim"), "SERVICE_STOPPED");
  // It can be started again.
  EXPECT_TRUE(StartServiceByName("Victim", ""));
  EXPECT_TRUE(StopServiceByName("Victim", true));
}

// The record names this test's own live pid but gives a start time one higher than the real one. A
// status read that compares start times therefore sees a different process and reports stopped.
TEST_F(ServiceWork, ReusedPidIsNotMistakenForTheService) {
  Create("Reused", Helper("normal"));
  // A record naming a live process (this test) with another start time.
  platform::scm::detail::TRecord r;
  r["Pid"] = std::to_string(::getpid());
  r["PidStart"] = std::to_string(platform::ProcessStartTime(::getpid()) + 1);
  // 4 is SERVICE_RUNNING and 1 is SERVICE_ACCEPT_STOP, the standard Windows values.
  r["State"] = "4";
  r["Controls"] = "1";
  ASSERT_EQ(platform::scm::detail::WriteFileAtomic(reg.folder() + "/reused.state",
                                                   platform::scm::detail::FormatRecord(r), false),
            0);
  EXPECT_EQ(ServiceStatusText("Reused"), "SERVICE_STOPPED");
  // With the real start time, the same record now matches the live process and reads running.
  r["PidStart"] = std::to_string(platform::ProcessStartTime(::getpid()));
  platform::scm::detail::WriteFileAtomic(reg.folder() + "/reused.state",
                                         platform::scm::detail::FormatRecord(r), false);
  EXPECT_EQ(ServiceStatusText("Reused"), "SERVICE_RUNNING") << "the same process still counts";
}

// The helper writes the service name and then each argument it received, one per line, to the
// file.
TEST_F(ServiceWork, StartPassesExactlyTheOneArgumentOrNone) {
  std::string file = reg.Scratch("args") + "/args.txt";
  Create("ArgsSvc", Helper("normal", file));
  for (const std::string& arg : {std::string("x"), std::string(""), std::string("two words")}) {
    // The file is removed before each start, so output left over from the previous round cannot
    // satisfy the check.
    std::remove(file.c_str());
    ASSERT_TRUE(StartServiceByName("ArgsSvc", arg)) << arg;
    // "x" gives "ArgsSvc\nx\n". "" gives only "ArgsSvc\n", because an empty argument is not passed
    // at all. "two words" arrives as a single line, so it is one argument.
    std::string expected = "ArgsSvc\n" + (arg.empty() ? "" : arg + "\n");
    EXPECT_EQ(ReadFileBytes(file), expected);
    ASSERT_TRUE(StopServiceByName("ArgsSvc", true));
  }
  // Through the catalogue entry as well.
  T_NTServices services;
  // This private registry holds only ArgsSvc, so the catalogue has exactly one entry and index 0
  // is that service.
  services.Refresh();
  ASSERT_EQ(services.Count(), 1);
  std::remove(file.c_str());
  EXPECT_TRUE(services.GetServices(0)->ServiceStart("y"));
  EXPECT_EQ(ReadFileBytes(file), "ArgsSvc\ny\n");
  EXPECT_TRUE(StopServiceByName("ArgsSvc", true));
}

// A start call that fails ends the start at once, with its reason: the
// wait (on an injected clock here) never begins.
TEST_F(ServiceWork, FailingStartsEndWithFalse) {
  Create("Missing", "/nonexistent/program");
  Create("Disabled", Helper("normal"), SERVICE_DISABLED);
  const std::string data = reg.Scratch("files") + "/data.txt";
  WriteFileBytes(data, "not a program");
  Create("NotAProgram", data);
  const struct {
    const char* name;
    std::uint32_t error;
  } cases[] = {
      {"Missing", ERROR_FILE_NOT_FOUND},
      {"Disabled", ERROR_SERVICE_DISABLED},
      {"NotAProgram", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ScopedClock routes the code's clock through this manual clock for one case. An unchanged
    // Steady() reading afterwards is the test's evidence that the start returned before any wait.
    platform::ManualClock clock(platform::SystemTime{});
    platform::ScopedClock scoped(&clock);
    const auto before = clock.Steady();
    std::uint32_t error = 0;
    // The optional third argument receives the start call's own error code.
    EXPECT_FALSE(StartServiceByName(c.name, "", &error));
    EXPECT_EQ(error, c.error) << ScErrorMessage(error);
    EXPECT_EQ(clock.Steady(), before);  // no wait
    EXPECT_EQ(ServiceStatusText(c.name), "SERVICE_STOPPED");
    T_NTServices services;
    services.Refresh();
    for (int i = 0; i < services.Count(); ++i) {
      if (services[i]->ServiceName() != c.name) continue;
      // A catalogue entry's ServiceStart must fail the same way, again without touching the clock.
      EXPECT_FALSE(services[i]->ServiceStart(""));
      EXPECT_EQ(clock.Steady(), before);
    }
  }

  // A program that reports and then dies started: the wait tells.
  Create("Early", Helper("exit-early"));
  // The error is preset to 1 so that reading 0 proves it was overwritten. The start call itself
  // succeeded, and the false result comes from the wait that followed.
  std::uint32_t error = 1;
  EXPECT_FALSE(StartServiceByName("Early", "", &error));
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(ServiceStatusText("Early"), "SERVICE_STOPPED");

  // A program that never connects is ended after the connect time-out.
  ScSetConnectTimeout(std::chrono::milliseconds(300));
  // /bin/sleep never connects to the manager as a service. The start call gives up after the
  // connect time-out with ERROR_SERVICE_REQUEST_TIMEOUT, and the status then reads stopped.
  Create("NotAService", "/bin/sleep 60");
  ScHandle m = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  ScHandle s = ScOpenService(m.get(), "NotAService", SERVICE_ALL_ACCESS);
  EXPECT_FALSE(ScStartService(s.get(), {}));
  EXPECT_EQ(ScGetLastError(), ERROR_SERVICE_REQUEST_TIMEOUT);
  EXPECT_EQ(ServiceStatusText("NotAService"), "SERVICE_STOPPED");
}

// In ignore-stop mode the helper does not act on the stop request, so a waiting stop returns false
// while the status still reads running.
TEST_F(ServiceWork, RefusedStopEndsWithFalseAndServiceStillRuns) {
  Create("Stubborn", Helper("ignore-stop"));
  ASSERT_TRUE(StartServiceByName("Stubborn", ""));
  EXPECT_FALSE(StopServiceByName("Stubborn", true));
  EXPECT_EQ(ServiceStatusText("Stubborn"), "SERVICE_RUNNING");
}

TEST_F(ServiceWork, DeleteOfARunningServiceTakesEffectWhenItStops) {
  Create("Doomed", Helper("normal"));
  ASSERT_TRUE(StartServiceByName("Doomed", ""));
  {
    // The handles live only in this block and are closed before the checks below. The service
    // still exists afterwards only because it is running.
    ScHandle m = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    ScHandle s = ScOpenService(m.get(), "Doomed", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(ScDeleteService(s.get()));
    // Once a service is marked, a second delete is refused, and so is creating a new service under
    // the same key.
    EXPECT_FALSE(ScDeleteService(s.get()));
    EXPECT_EQ(ScGetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_FALSE(ScCreateService(m.get(), "Doomed", "", SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                 SERVICE_ERROR_NORMAL, Helper("normal")));
    EXPECT_EQ(ScGetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  }
  EXPECT_TRUE(ServiceExists("Doomed")) << "still there while it runs, so it can be stopped";
  EXPECT_TRUE(StopServiceByName("Doomed", true));
  EXPECT_FALSE(ServiceExists("Doomed"));
}

// Key names compare without letter case ("ONE" against "One" gives ERROR_SERVICE_EXISTS). Display
// names do too ("shown" against "Shown" gives ERROR_DUPLICATE_SERVICE_NAME). Only a new key with a
// new display name is accepted.
TEST_F(ServiceWork, CreateRefusesDuplicates) {
  Create("One", Helper("normal"), SERVICE_DEMAND_START, "Shown");
  ScHandle m = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  // The returned handle is only compared with nullptr; the temporary closes at the end of that
  // expression.
  auto create = [&](const std::string& name, const std::string& display) {
    return ScCreateService(m.get(), name, display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                           SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "/bin/true") != nullptr;
  };
  EXPECT_FALSE(create("ONE", ""));
  EXPECT_EQ(ScGetLastError(), ERROR_SERVICE_EXISTS);
  EXPECT_FALSE(create("Two", "shown"));
  EXPECT_EQ(ScGetLastError(), ERROR_DUPLICATE_SERVICE_NAME);
  EXPECT_TRUE(create("Three", "Other"));
}

// The longest name whose registry files fit a file name here makes a whole
// service; a longer one, counted in letters or in bytes, is refused at once
// instead of making a service that can never start.
TEST_F(ServiceWork, NamesTooLongForTheRegistryFilesAreRefused) {
  // 249 letters is the accepted maximum, and the service can be started and stopped. The
  // 250-letter name below is one over it.
  const std::string longest(249, 'n');
  Create(longest, Helper("normal"));
  EXPECT_TRUE(StartServiceByName(longest, ""));
  EXPECT_EQ(ServiceStatusText(longest), "SERVICE_RUNNING");
  EXPECT_TRUE(StopServiceByName(longest, true));

  std::string cyrillic;
  // Each "ю" is two bytes in UTF-8, so 125 letters make 250 bytes. The name is refused even though
  // it is only 125 letters long.
  for (int i = 0; i < 125; ++i) cyrillic += "ю";  // 250 bytes
  ScHandle m = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  for (const std::string& name : {std::string(250, 'n'), cyrillic}) {
    EXPECT_FALSE(ScCreateService(m.get(), name, "", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "/bin/true"));
    EXPECT_EQ(ScGetLastError(), ERROR_INVALID_NAME);
  }
}

// With 30 services and answers capped at 300 bytes, no single answer holds them all. Refresh must
// follow the resume handle through several ERROR_MORE_DATA answers to collect every entry.
TEST_F(ServiceWork, CatalogueEnumeratesEverythingAcrossMoreDataAnswers) {
  for (int i = 0; i < 30; ++i) {
    char name[32];
    // Zero padding makes the names' text order match their numbers (Svc02 before Svc10). The index
    // checks below expect entry i to be Svc i.
    std::snprintf(name, sizeof name, "Svc%02d", i);
    Create(name, "/bin/true", SERVICE_DEMAND_START, std::string("Display ") + name);
  }
  ScSetEnumAnswerLimit(300);  // a few entries per answer

  ScHandle m = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  std::vector<ENUM_SERVICE_STATUS> out;
  std::uint32_t needed = 0, returned = 0, resume = 0;
  // A zero-sized buffer returns nothing but reports, through needed, how many bytes are wanted.
  EXPECT_FALSE(ScEnumServicesStatus(m.get(), SERVICE_WIN32, SERVICE_STATE_ALL, &out, 0, &needed,
                                    &returned, &resume));
  EXPECT_EQ(ScGetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(returned, 0u);
  EXPECT_GT(needed, 0u);

  T_NTServices services;
  services.Refresh();
  ASSERT_EQ(services.Count(), 30);
  for (int i = 0; i < 30; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Svc%02d", i);
    EXPECT_EQ(services.GetServices(i)->ServiceName(), name);
    EXPECT_EQ(services.GetServices(i)->DisplayName(), std::string("Display ") + name);
    EXPECT_EQ(services.GetServices(i)->ServiceStatus().dwCurrentState, SERVICE_STOPPED);
  }
  // GetServices checks its index against 0..Count()-1 and throws on both sides.
  EXPECT_THROW(services.GetServices(30), EArgumentOutOfRangeException);
  EXPECT_THROW(services.GetServices(-1), EArgumentOutOfRangeException);
  // SetServices takes ownership of the new entry. A freshly built entry has no manager handle, so
  // its configuration reads empty.
  auto replacement = std::make_unique<TCvnNTService>();
  replacement->SetServiceName("Replaced");
  services.SetServices(3, std::move(replacement));
  EXPECT_EQ(services.GetServices(3)->ServiceName(), "Replaced");
  EXPECT_EQ(services.GetServices(3)->ExePath(), "") << "an entry without a manager handle";
}

TEST_F(ServiceWork, FirebirdServicePathsTakeKeyNamesWithFirebird) {
  // Only the program part of a configured command line is returned. A quoted path keeps its
  // quotes, and an unquoted one ends at its first blank: "C:\FB\bin\fbserver.exe /s
  // DefaultInstance" gives "C:\FB\bin\fbserver.exe".
  Create("FirebirdGuardianDefaultInstance", R"("C:\Program Files\Firebird\bin\fbguard.exe" -s)");
  Create("FirebirdServerDefaultInstance", R"(C:\FB\bin\fbserver.exe /s DefaultInstance)");
  // The lowercase key "firebird3" is left out even with its display name. So the key name alone
  // decides, and its letter case matters.
  Create("firebird3", "/usr/sbin/fbguard", SERVICE_DEMAND_START, "Firebird 3 server");
  Create("Unrelated", "/bin/true");
  EXPECT_EQ(FirebirdServicePaths(),
            (std::vector<std::string>{R"("C:\Program Files\Firebird\bin\fbguard.exe")",
                                      R"(C:\FB\bin\fbserver.exe)"}));
}

TEST_F(ServiceWork, ConfigurationLargerThanTheFirstBufferAndStartTypes) {
  // The command line is over 5000 bytes, so reading the configuration has to go beyond its first
  // buffer. FirebirdServicePaths still drops the trailing " -s".
  std::string long_path = "/opt/" + std::string(5000, 'x') + "/fbserver -s";
  Create("FirebirdLong", long_path, SERVICE_AUTO_START);
  Create("Boot", "/bin/true", SERVICE_BOOT_START);
  Create("System", "/bin/true", SERVICE_SYSTEM_START);
  Create("Demand", "/bin/true", SERVICE_DEMAND_START);
  Create("Off", "/bin/true", SERVICE_DISABLED);
  T_NTServices services;
  services.Refresh();
  // The map is keyed by service name, so the checks do not depend on catalogue order.
  std::map<std::string, TCvnNTServiceStartType> types;
  for (int i = 0; i < services.Count(); ++i) {
    types[services[i]->ServiceName()] = services[i]->StartType();
  }
  EXPECT_EQ(types["FirebirdLong"], sstAuto);
  EXPECT_EQ(types["Boot"], sstBoot);
  EXPECT_EQ(types["System"], sstSystem);
  EXPECT_EQ(types["Demand"], sstDemand);
  EXPECT_EQ(types["Off"], sstDisabled);
  EXPECT_EQ(FirebirdServicePaths(),
            (std::vector<std::string>{"/opt/" + std::string(5000, 'x') + "/fbserver"}));
}

// The catalogue keeps its entry after the service is deleted under it. Reading that entry gives an
// empty path and sstUndefined instead of failing.
TEST_F(ServiceWork, EntryOfAVanishedServiceReadsEmpty) {
  Create("FirebirdGone", "/bin/true");
  T_NTServices services;
  services.Refresh();
  ASSERT_EQ(services.Count(), 1);
  // Removed behind the catalogue's back: the entry cannot be opened any more.
  {
    ScHandle m = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    ScHandle s = ScOpenService(m.get(), "FirebirdGone", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(ScDeleteService(s.get()));
  }
  EXPECT_EQ(services[0]->ExePath(), "");
  EXPECT_EQ(services[0]->StartType(), sstUndefined);
}

TEST_F(ServiceWork, ReadersInOtherProcessesNeverSeeAHalfWrittenRecord) {
  Create("Flapper", Helper("flap", "3000"));
  // This checks that a connect-only manager handle can be opened; the temporary handle is closed
  // at once.
  ASSERT_TRUE(ScHandle(ScOpenSCManager("", "", SC_MANAGER_CONNECT)));
  ScHandle m = ScOpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  ScHandle s = ScOpenService(m.get(), "Flapper", SERVICE_ALL_ACCESS);
  ASSERT_TRUE(ScStartService(s.get(), {})) << ScGetLastError();
  // Two reader processes and this thread query while the service rewrites
  // its record thousands of times.
  std::string loop = Quote(SCM_TEST_HELPER_PATH) + " query-loop Flapper 3000";
  std::thread reader1([&] { EXPECT_EQ(RunCommand(loop).exit_code, 0); });
  std::thread reader2([&] { EXPECT_EQ(RunCommand(loop).exit_code, 0); });
  int bad = 0;
  for (int i = 0; i < 3000; ++i) {
    SERVICE_STATUS st;
    // The test expects checkpoint and wait hint to be equal in every record the flapping service
    // writes. A failed query or any mismatch is counted as a bad read.
    if (!ScQueryServiceStatus(s.get(), &st) || st.dwCheckPoint != st.dwWaitHint) ++bad;
  }
  reader1.join();
  reader2.join();
  EXPECT_EQ(bad, 0);
  // It accepts the stop once it has finished flapping and runs.
  EXPECT_TRUE(WaitForServiceState(
      [&](SERVICE_STATUS* st) { return ScQueryServiceStatus(s.get(), st); }, SERVICE_RUNNING));
  EXPECT_TRUE(StopServiceByName("Flapper", true));
}

}  // namespace
