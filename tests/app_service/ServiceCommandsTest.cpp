// The window's service commands end to end: the stand-in agent installed,
// started, stopped, restarted and removed through the buttons; the settings
// guard and the refusals; the silent forms; the state label and the worker.
#include <httplib.h>

#include <QComboBox>
#include <QLineEdit>

#include "app_service/ServiceWindowSupport.h"
#include "log/LogUnit.h"
#include "service/ServiceWork.h"

namespace {

// The state label is green only for SERVICE_RUNNING; every other state these tests show (stopped,
// start pending, the open error) is red.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
// Enabled flags in the order Buttons returns them (install, delete, run, stop, restart); only
// install is usable while no service of the composed name exists.
const std::vector<bool> kOnlyInstall{true, false, false, false, false};
// Once the service exists, install is disabled and the other four are enabled.
const std::vector<bool> kAllButInstall{false, true, true, true, true};

class ServiceCommands : public TServiceWindowTest {};

// One service is taken through its whole life by the real buttons, checking the shown message, the
// buttons and the label after each step.
TEST_F(ServiceCommands, InstallStartDebugLogStopRestartRemove) {
  const int port = FreeLoopbackPort();
  PlaceAgentBeside("gui", port, "0.0.0.0");
  // The window is given the same settings text the agent was placed with, including this port and
  // address.
  WriteIni(ReadFileBytes(dir_ / "Oxbrin.ini"));
  TmainForm& f = Create();
  const std::string N = "OxbrinService_gui";
  // The composed name is "OxbrinService_" followed by the name from the settings.
  ASSERT_EQ(f.ComposedServiceName(), N);
  // With no such service the label shows the open error instead of a state.
  EXPECT_EQ(Text(f.lServiceStatus), "ERROR OpenService");
  EXPECT_EQ(Colour(f.lServiceStatus), kRed);
  EXPECT_EQ(Buttons(f), kOnlyInstall);

  f.btInstallService->click();
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"Сервис с именем " + N + " успешно установлен"});
  EXPECT_EQ(Buttons(f), kAllButInstall);
  // SetUp sets the status worker's interval to 20 ms; PumpUntil processes events for up to 20 s
  // until the worker's report reaches the label.
  EXPECT_TRUE(PumpUntil([&] { return Text(f.lServiceStatus) == "SERVICE_STOPPED"; }));

  ui_.messages.clear();
  f.btRunSerevice->click();
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"Сервис с именем " + N + " успешно запущен"});
  EXPECT_TRUE(PumpUntil([&] { return Text(f.lServiceStatus) == "SERVICE_RUNNING"; }));
  EXPECT_EQ(Colour(f.lServiceStatus), kGreen);

  // The debug-log switch reaches the agent.
  f.cbDebuglog->setCurrentIndex(1);
  // Qt emits activated only on a user's choice and not on setCurrentIndex, so the signal is
  // emitted here to run the window's handler.
  emit f.cbDebuglog->activated(1);
  // The streamed text is evaluated only when the check fails, so front() is read only when errors
  // is non-empty.
  EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  // The agent's own HTTP server is asked directly, so the check does not rest on what the window
  // believes; index 1 must come back as "true".
  httplib::Client agent("127.0.0.1", port);
  auto state = agent.Get("/DebugLog");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->body, "true");

  ui_.messages.clear();
  f.btStopService->click();
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"Сервис с именем " + N + " успешно остановлен"});
  EXPECT_TRUE(PumpUntil([&] { return Text(f.lServiceStatus) == "SERVICE_STOPPED"; }));
  EXPECT_EQ(Colour(f.lServiceStatus), kRed);

  ui_.messages.clear();
  f.btRestartService->click();
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"Сервис с именем " + N + " успешно запущен"});
  // Restart reports the start message; the state is read from the service manager instead of
  // waiting on the label.
  EXPECT_EQ(ServiceStatusText(N), "SERVICE_RUNNING");

  ui_.messages.clear();
  f.btDelService->click();
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"Сервис с именем " + N + " успешно удален"});
  EXPECT_FALSE(ServiceExists(N));
  EXPECT_EQ(Buttons(f), kOnlyInstall);
  EXPECT_TRUE(PumpUntil([&] { return Text(f.lServiceStatus) == "ERROR OpenService"; }));
  EXPECT_TRUE(ui_.errors.empty());
}

// Each of the three name fields is changed in turn, and with it changed every command is refused
// with the save-settings message. The field is restored before the next one, so only one field
// ever differs.
TEST_F(ServiceCommands, UnsavedNamesBlockEveryCommand) {
  PlaceAgentBeside("saved");
  TmainForm& f = Create();
  for (auto [edit, text] :
       {std::pair{f.eServiceName, "other"}, std::pair{f.eServiceDisplayName, "Other display"},
        std::pair{f.eServiceDescription, "Other description"}}) {
    const QString before = edit->text();
    edit->setText(text);
    for (QPushButton* b : {f.btInstallService, f.btDelService, f.btRunSerevice, f.btStopService,
                           f.btRestartService}) {
      ui_.messages.clear();
      // The silent forms are guarded too; the buttons may be disabled.
      if (b == f.btInstallService) f.btInstallServiceClick(b);
      if (b == f.btDelService) f.btDelServiceClick(b);
      if (b == f.btRunSerevice) f.btRunSereviceClick(b);
      if (b == f.btStopService) f.btStopServiceClick(b);
      if (b == f.btRestartService) f.btRestartServiceClick(b);
      EXPECT_EQ(ui_.messages, std::vector<std::string>{"Сначала необходимо сохранить настройки!"});
    }
    edit->setText(before);
  }
  // Neither the saved nor the edited name got installed by any refused command.
  EXPECT_FALSE(ServiceExists("OxbrinService_saved"));
  EXPECT_FALSE(ServiceExists("OxbrinService_other"));

  // Blanks around the window's text do not count.
  f.eServiceName->setText("  saved ");
  ui_.messages.clear();
  f.btInstallServiceClick(f.btInstallService);
  EXPECT_EQ(ui_.messages,
            std::vector<std::string>{"Сервис с именем OxbrinService_saved успешно установлен"});
}

TEST_F(ServiceCommands, RefusalsForInstalledAndAbsentServices) {
  PlaceAgentBeside("twice");
  TmainForm& f = Create();
  // Delete on a service that is absent is refused with the not-installed message.
  f.btDelServiceClick(f.btDelService);
  EXPECT_EQ(ui_.messages,
            std::vector<std::string>{"Сервис с именем OxbrinService_twice не установлен"});
  // The first install succeeds; its message is cleared so only the second install's refusal is
  // checked.
  f.btInstallServiceClick(f.btInstallService);
  ui_.messages.clear();
  f.btInstallServiceClick(f.btInstallService);
  EXPECT_EQ(ui_.messages,
            std::vector<std::string>{"Сервис с именем OxbrinService_twice уже установлен"});
  ui_.messages.clear();
  // The nullptr form is the silent one: the same already-installed refusal is not shown.
  f.btInstallServiceClick(nullptr);
  EXPECT_TRUE(ui_.messages.empty()) << "the silent form says nothing";
}

TEST_F(ServiceCommands, MissingAgentProgramReportsFailure) {
  // Only the service name is set and no agent program is placed, so the install fails and the
  // buttons stay as for an absent service.
  WriteIni("[Service]\r\nServiceName=lost\r\n");  // no Oxbrin beside the window
  TmainForm& f = Create();
  f.btInstallServiceClick(f.btInstallService);
  EXPECT_EQ(ui_.messages,
            std::vector<std::string>{"Не смогли установить службу OxbrinService_lost"});
  EXPECT_EQ(Buttons(f), kOnlyInstall);
}

TEST_F(ServiceCommands, SilentInstallAndStartLogInsteadOfShowing) {
  PlaceAgentBeside("quiet");
  // The log is started before the window so the window's log channel writes its files beside the
  // program.
  TLog::StartLog();
  TmainForm& f = Create();
  f.btInstallServiceClick(nullptr);
  f.btRunSereviceClick(nullptr);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(ServiceStatusText("OxbrinService_quiet"), "SERVICE_RUNNING");
  const std::vector<std::string> lines{
      "Начинаем процесс установки сервиса OxbrinService_quiet",
      "Сервис с именем OxbrinService_quiet успешно установлен",
      "Закончили процесс установки сервиса OxbrinService_quiet",
      "Начинаем процесс запуска сервиса OxbrinService_quiet",
      "Сервис с именем OxbrinService_quiet успешно запущен",
      "Закончили процесс запуска сервиса OxbrinService_quiet",
  };
  // Events are processed until the GUI log files hold the last expected line; the text read at
  // that moment is searched.
  const std::string log = GuiLogUntil(lines.back());
  TLog::Shutdown();
  std::size_t at = 0;
  // Each line is searched from where the previous one was found, so the lines must appear in this
  // order; a miss leaves the position unchanged, and the lines after it are still checked.
  for (const auto& line : lines) {
    auto found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\nin:\n" << log;
    if (found != std::string::npos) at = found;
  }
}

TEST_F(ServiceCommands, StateLabelColoursAndWorkerFollowsTheEditedName) {
  PlaceAgentBeside("label");
  TmainForm& f = Create();
  // A pending start counts as not running and is shown red.
  f.ShowServiceStatus("SERVICE_START_PENDING");
  EXPECT_EQ(Text(f.lServiceStatus), "SERVICE_START_PENDING");
  EXPECT_EQ(Colour(f.lServiceStatus), kRed);
  f.ShowServiceStatus("SERVICE_RUNNING");
  EXPECT_EQ(Colour(f.lServiceStatus), kGreen);
  // An empty state is shown as the open error.
  f.ShowServiceStatus("");
  EXPECT_EQ(Text(f.lServiceStatus), "ERROR OpenService");

  f.btInstallServiceClick(f.btInstallService);
  EXPECT_TRUE(PumpUntil([&] { return Text(f.lServiceStatus) == "SERVICE_STOPPED"; }));
  // The worker follows the composed name as the user edits it.
  f.eServiceName->setText("nobody");
  EXPECT_TRUE(PumpUntil([&] { return Text(f.lServiceStatus) == "ERROR OpenService"; }));
  f.eServiceName->setText("label");
  EXPECT_TRUE(PumpUntil([&] { return Text(f.lServiceStatus) == "SERVICE_STOPPED"; }));
  // A state changed behind the window's back shows up too.
  ASSERT_TRUE(StartServiceByName("OxbrinService_label", ""));
  EXPECT_TRUE(PumpUntil([&] { return Text(f.lServiceStatus) == "SERVICE_RUNNING"; }));
  EXPECT_EQ(Colour(f.lServiceStatus), kGreen);
}

TEST_F(ServiceCommands, HintButtonsShowTheirTexts) {
  TmainForm& f = Create();
  f.btServiceName->click();
  f.btServiceDisplayName->click();
  f.btServiceDescription->click();
  EXPECT_EQ(ui_.messages,
            (std::vector<std::string>{
                "Для однозначной идентификации нашей службы к названию будет добавлено слово "
                "\"OxbrinService\". Если оставить пустым, то название у службы останется "
                "\"OxbrinService\"",
                "Для однозначной идентификации нашей службы к отображаемому имени будет "
                "добавлено слово \"OxbrinService\". Если оставить пустым, то имя у службы "
                "останется \"OxbrinService\"",
                "Произвольное описание для службы, например, для идентификации клиента, если на "
                "одном сервере работает несколько одинаковых служб. Можно оставить пустым."}));
}

}  // namespace
