// The automatic configuration end to end: the unattended and the
// interactive full form, the defaults button, and the real program without
// a display, on a machine set up as the administrator finds it: the classic
// agent's files beside the program, a Firebird server's service whose folder
// holds the client library, the database, and the agent's program.
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "app_service/ServiceWindowSupport.h"
#include "autoconfig/AutoconfigTestSupport.h"
#include "autoconfig/ClassicAgentDefaults.h"
#include "db/ConnectionsPoolUnit.h"
#include "log/LogUnit.h"
#include "service/ServiceWork.h"

namespace {

// The window's log lines of a full run, in order.
const std::vector<std::string> kFullRunLines = {
    "Запустили процесс автоматической настройки",
    "Начинаем загружать значения конфига по умолчанию",
    "Успешно загрузили все необходимые настройки!",
    "Закончили загружать значения конфига по умолчанию",
    "Сохраняем настройки выставленные на предыдущем этапе",
    "Закончили сохранять настройки",
    "Фоново планируем установку службы",
    "Сервис с именем OxbrinService успешно установлен",
    "Фоново планируем запуск службы",
    "Сервис с именем OxbrinService успешно запущен",
};

// The automatic configuration has the agent listen on 0.0.0.0:888.
bool AgentPortFree() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(888);
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return free;
}

class AutoconfigWindow : public TServiceWindowTest {
 protected:
  void TearDown() override {
    TServiceWindowTest::TearDown();
    TConnectionsPool::ReCreateConnectionPool();
  }

  // The agent's program beside the window's, the classic agent's files
  // naming the database (or, with port, that port of the server), and a
  // Firebird server whose folder holds the client library.
  void PrepareMachine(int port = 0) {
    EXPECT_TRUE(AgentPortFree()) << "port 888 is taken: the agent's service cannot start";
    PlaceAgentBeside("");
    std::filesystem::remove(IniPath());
    db_ = std::make_unique<TTestDatabase>(SharedTestServer(), false);
    TTestServer server = SharedTestServer();
    if (port) server.Port = port;
    WriteFileBytes(dir_ / kClassicAgentSettingsFile, kAgentSettingsIni);
    WriteFileBytes(dir_ / kClassicAgentDatabasesFile, CorvenaXml(BaseOf(server, db_->Path())));
    lib_ = fb_.AddClientLibrary("lib/libfbclient.so.2");
    fb_.Register("FirebirdServerDefaultInstance");
  }

  // What a successful run writes (the GUID aside).
  TOxbrinSettings Expected(const std::string& guid) const {
    const TTestServer& s = SharedTestServer();
    TOxbrinSettings e;
    e.HTTPServer.ServerAddr = "0.0.0.0";
    e.HTTPServer.ServerPort = "888";
    e.HTTPServer.GUID = guid;
    e.StdAgent = {"127.0.0.1", "8083"};
    e.DBConnection = {db_->Path(), "TCPIP", s.Host, std::to_string(s.Port), "UTF8", "8192", s.User,
                      s.Password,  lib_,    ""};
    return e;
  }

  TFirebirdFolder fb_;
  std::string lib_;
  std::unique_ptr<TTestDatabase> db_;  // dropped after TearDown has emptied the pool
};

// /autoconfig: the settings file is written complete (keys of others kept,
// the service names emptied), the agent's service installed and running,
// nothing shown, every step logged.
TEST_F(AutoconfigWindow, UnattendedRunConfiguresInstallsAndStarts) {
  PrepareMachine();
  WriteIni(
      "[Foreign]\nKeep=me\n[HTTPServer]\nGUID=\nUseCorvenaSSH=1\n[Service]\nServiceName=shop\n");
  TLog::StartLog();
  TmainForm& f = Create({"/autoconfig"});
  EXPECT_TRUE(f.UnattendedRunDone());
  EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front();
  EXPECT_TRUE(ui_.errors.empty());

  const TOxbrinSettings saved = TOxbrinSettings::Load(IniPath());
  EXPECT_EQ(saved.HTTPServer.GUID.size(), 36u);
  EXPECT_EQ(saved, Expected(saved.HTTPServer.GUID));
  EXPECT_EQ(IniValue("Foreign", "Keep"), "me");
  EXPECT_EQ(ServiceStatusText("OxbrinService"), "SERVICE_RUNNING");

  const std::string log = GuiLogUntil(kFullRunLines.back());
  TLog::Shutdown();
  EXPECT_EQ(LinesAmong(log, kFullRunLines), kFullRunLines) << log;
}

// The button with the service already installed: nothing installed, the
// service started silently.
TEST_F(AutoconfigWindow, InteractiveRunWithTheServiceInstalled) {
  PrepareMachine();
  ASSERT_EQ(RunCommand(Quote(dir_ / "Oxbrin") + " /install  /silent").exit_code, 0);
  TLog::StartLog();
  TmainForm& f = Create();
  ASSERT_FALSE(f.btInstallService->isEnabled());
  f.btSilentStart->click();
  EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front();
  EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  EXPECT_EQ(ServiceStatusText("OxbrinService"), "SERVICE_RUNNING");
  EXPECT_EQ(f.eVendorLibx32->text().toStdString(), lib_);

  const std::string log = GuiLogUntil(kFullRunLines.back());
  TLog::Shutdown();
  std::vector<std::string> without_install = kFullRunLines;
  std::erase_if(without_install, [](const std::string& l) {
    return l == "Фоново планируем установку службы" ||
           l == "Сервис с именем OxbrinService успешно установлен";
  });
  EXPECT_EQ(LinesAmong(log, kFullRunLines), without_install) << log;
}

// Missing classic agent files, or a configuration that finds no Firebird
// server: the message says why, and nothing is saved or installed.
TEST_F(AutoconfigWindow, FullFormStopsBeforeSaving) {
  const struct {
    const char* name;
    bool files;
    std::string message;
  } cases[] = {
      {"no classic agent files", false,
       "Для автоматической настройке необходимо рядом с GUI положить файлы Corvena.xml и "
       "AgentSettings.ini классического агента"},
      {"no Firebird server", true,
       "Не удалось подключиться к базе данных, текст ошибки: Не нашли нужные библиотеки "
       "fbclient.dll"},
  };
  PlaceAgentBeside("");
  const std::string ini = IniBytes();
  TmainForm& f = Create();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.files) {
      WriteFileBytes(dir_ / kClassicAgentSettingsFile, kAgentSettingsIni);
      WriteFileBytes(dir_ / kClassicAgentDatabasesFile,
                     CorvenaXml("<Base WasLast=\"1\" FilePath=\"/db/x.fdb\"/>"));
    }
    ui_.messages.clear();
    f.btSilentStart->click();
    EXPECT_EQ(ui_.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(ui_.errors.empty());
    EXPECT_EQ(IniBytes(), ini);
    EXPECT_FALSE(ServiceExists("OxbrinService"));
  }
  // What was found stays in the window.
  EXPECT_EQ(f.eAgentPort->text(), "8083");
  EXPECT_EQ(f.ePathDB->text(), "/db/x.fdb");
}

// The defaults button fills the window and saves, installs and starts
// nothing: first on a bare machine (the message lists what failed, the
// fixed values and a GUID are set), then with everything in place.
TEST_F(AutoconfigWindow, DefaultsButtonSavesNothing) {
  TmainForm& f = Create();
  f.btSetDefOptions->click();
  EXPECT_EQ(ui_.messages,
            std::vector<std::string>{
                "Не удалось установить параметры подключения к классическому агенту\n\n"
                "Не удалось установить параметры подключения базе данных\n\n"
                "Не удалось подключиться к базе данных, текст ошибки: Не нашли нужные "
                "библиотеки fbclient.dll"});
  EXPECT_EQ(f.eServerPort->text(), "888");
  EXPECT_EQ(f.eProtocolBD->text(), "TCPIP");
  const QString guid = f.eServerGUID->text();
  EXPECT_EQ(guid.size(), 36);

  PrepareMachine();
  ui_.messages.clear();
  f.eServiceName->setText("typed");
  f.btSetDefOptions->click();
  EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front();
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(f.eServerGUID->text(), guid);
  EXPECT_EQ(f.WindowSettings(), Expected(guid.toStdString()));
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  EXPECT_FALSE(ServiceExists("OxbrinService"));
}

// The real program with no display: the whole configuration in one run,
// exit code 0.
TEST_F(AutoconfigWindow, RealProgramConfiguresTheMachine) {
  PrepareMachine();
  const TProgramRun run =
      RunProgramWithoutDisplay(OXBRIN_GUI_BINARY, {"/autoconfig"}, dir_.path(), reg_.folder());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err.find("Не удалось"), std::string::npos) << run.err;
  const TOxbrinSettings saved = TOxbrinSettings::Load(IniPath());
  EXPECT_EQ(saved, Expected(saved.HTTPServer.GUID));
  EXPECT_EQ(ServiceStatusText("OxbrinService"), "SERVICE_RUNNING");
}

// A database nobody answers for, and a Firebird server whose folder is
// gone: exit code 0 all the same, the reason on standard error and in the
// GUI log, nothing written and nothing installed.
TEST_F(AutoconfigWindow, RealProgramThatFailsSaysWhyAndWritesNothing) {
  const int closed_port = FreeLoopbackPort();
  PrepareMachine(closed_port);
  TRunResult r = RunCommand(Quote(OXBRIN_SC_PATH) + " delete FirebirdServerDefaultInstance");
  ASSERT_EQ(r.exit_code, 0);
  const struct {
    const char* name;
    std::string bin;
    std::string says;
  } cases[] = {
      {"unreachable database", "\"" + fb_.Path("bin/firebird") + "\"",
       "Не удалось подключиться к базе данных, текст ошибки: Не нашли нужные библиотеки "
       "fbclient.dll"},
      {"Firebird folder gone", dir_ / "Firebird/bin/firebird",
       "Cannot list the folder " + (dir_ / "Firebird")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunCommand(Quote(OXBRIN_SC_PATH) + " delete FirebirdServer");
    RegisterService("FirebirdServer", c.bin);
    const TProgramRun run =
        RunProgramWithoutDisplay(OXBRIN_GUI_BINARY, {"/autoconfig"}, dir_.path(), reg_.folder());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_NE(ReadGuiLog(dir_.path()).find(c.says), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
    EXPECT_FALSE(ServiceExists("OxbrinService"));
  }
}

}  // namespace
