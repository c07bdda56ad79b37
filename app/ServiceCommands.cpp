// The service commands of the main window: the settings guard, the five
// commands in their interactive and silent forms, the buttons' enabling,
// the state label and the three hint buttons.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <cerrno>
#include <cstring>

#include "app/HandlerGuard.h"
#include "app/TextUtil.h"
#include "app/mainGUI.h"
#include "log/LogUnitEx.h"
#include "platform/scm/Process.h"
#include "service/ServiceWork.h"

namespace {

// The agent's program, run by its bare name.
const char* const kAgentProgram = "Oxbrin";
// How long the window waits for the agent's program at most; it processes
// its events meanwhile, so it stays usable.
constexpr auto kAgentProgramLimit = std::chrono::seconds(120);
// RunAgentProgram waits in slices of this length, processing events between them. That gives at
// most 120 s / 50 ms = 2400 slices.
constexpr auto kAgentProgramPoll = std::chrono::milliseconds(50);

}  // namespace

// Only the Service section is compared: the window's values, trimmed, against the file loaded
// afresh. Unsaved edits in other sections do not block a command. The service name the commands
// use comes from eServiceName, so it has to match what was saved.
bool TmainForm::CheckSettingsSaved() {
  if (WindowSettings().Trimmed().Service != TOxbrinSettings::Load(SettingsFileName()).Service) {
    ShowUserMessage("Сначала необходимо сохранить настройки!");
    return false;
  }
  return true;
}

// ServiceExists is asked once. Install is enabled only while the service is absent, and the other
// four buttons only while it exists.
void TmainForm::UpdateServiceButtons() {
  const bool exists = ServiceExists(ComposedServiceName());
  btDelService->setEnabled(exists);
  btRunSerevice->setEnabled(exists);
  btStopService->setEnabled(exists);
  btRestartService->setEnabled(exists);
  btInstallService->setEnabled(!exists);
}

// An empty text makes the label show the status read for the composed service name. Only the exact
// text "SERVICE_RUNNING" is shown green; any other text, including one the caller passes in, is
// red.
void TmainForm::ShowServiceStatus(const std::string& text) {
  const std::string shown = text.empty() ? ServiceStatusText(ComposedServiceName()) : text;
  lServiceStatus->setText(ToQ(shown));
  QPalette palette = lServiceStatus->palette();
  palette.setColor(QPalette::WindowText,
                   shown == "SERVICE_RUNNING" ? QColor(0, 128, 0) : QColor(255, 0, 0));
  lServiceStatus->setPalette(palette);
}

// Runs the agent's program and waits for it, with the window's events still processed. Other
// handlers, including another command, can therefore run during the wait. A launch failure or an
// expired deadline is only logged, and callers judge the outcome by the service's existence
// afterwards.
void TmainForm::RunAgentProgram(const std::string& parameters) {
  int error = 0;
  auto child = platform::TChildProcess::Launch(kAgentProgram, parameters, &error);
  if (!child) {
    // Nothing to wait for; the existence check that follows tells the result.
    LogToChannel(
        std::string("Cannot run ") + kAgentProgram + " " + parameters + ": " + std::strerror(error),
        ErrorLogName);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kAgentProgramLimit;
  while (!child->WaitFor(kAgentProgramPoll)) {
    QCoreApplication::processEvents();
    if (std::chrono::steady_clock::now() >= deadline) {
      LogToChannel(std::string(kAgentProgram) + " " + parameters + " did not end in time",
                   ErrorLogName);
      return;
    }
  }
}

// A null Sender selects the silent form. It passes /silent to the program, shows no message box,
// and writes the result to the GUI log. A service that already exists ends the silent form with
// only the starting log line.
void TmainForm::btInstallServiceClick(QObject* Sender) {
  const bool interactive = Sender != nullptr;
  if (!CheckSettingsSaved()) return;
  LogGUI("Начинаем процесс установки сервиса " + ComposedServiceName());
  if (ServiceExists(ComposedServiceName())) {
    if (interactive) {
      ShowUserMessage("Сервис с именем " + ComposedServiceName() + " уже установлен");
    }
    return;
  }
  RunAgentProgram(interactive ? "/install" : "/install  /silent");
  // The result comes from checking the service's existence again, not from the program's exit.
  UpdateServiceButtons();
  const std::string result =
      ServiceExists(ComposedServiceName())
          ? "Сервис с именем " + ComposedServiceName() + " успешно установлен"
          : "Не смогли установить службу " + ComposedServiceName();
  if (interactive) {
    ShowUserMessage(result);
  } else {
    LogGUI(result);
  }
  LogGUI("Закончили процесс установки сервиса " + ComposedServiceName());
}

// The service is stopped first (true as the second argument), then uninstalled. Success is judged
// by the service no longer existing.
void TmainForm::btDelServiceClick(QObject* /*Sender*/) {
  if (!CheckSettingsSaved()) return;
  if (!ServiceExists(ComposedServiceName())) {
    ShowUserMessage("Сервис с именем " + ComposedServiceName() + " не установлен");
    return;
  }
  StopServiceByName(ComposedServiceName(), true);
  RunAgentProgram("/uninstall");
  UpdateServiceButtons();
  if (ServiceExists(ComposedServiceName())) {
    ShowUserMessage("Не смогли удалить службу " + ComposedServiceName());
  } else {
    ShowUserMessage("Сервис с именем " + ComposedServiceName() + " успешно удален");
  }
}

// The result is StartServiceByName's return value; a null Sender sends it to the log instead of a
// message box.
void TmainForm::btRunSereviceClick(QObject* Sender) {
  const bool interactive = Sender != nullptr;
  if (!CheckSettingsSaved()) return;
  LogGUI("Начинаем процесс запуска сервиса " + ComposedServiceName());
  const bool running = StartServiceByName(ComposedServiceName(), "");
  const std::string result =
      running ? "Сервис с именем " + ComposedServiceName() + " успешно запущен"
              : "Сервис с именем " + ComposedServiceName() + " не удалось запустить";
  if (interactive) {
    ShowUserMessage(result);
  } else {
    LogGUI(result);
  }
  LogGUI("Закончили процесс запуска сервиса " + ComposedServiceName());
}

void TmainForm::btStopServiceClick(QObject* /*Sender*/) {
  if (!CheckSettingsSaved()) return;
  if (StopServiceByName(ComposedServiceName(), true)) {
    ShowUserMessage("Сервис с именем " + ComposedServiceName() + " успешно остановлен");
  } else {
    ShowUserMessage("Сервис с именем " + ComposedServiceName() + " не удалось остановить");
  }
}

// The stop's result is ignored, so a restart also starts a service that was not running. The
// message reports only the start.
void TmainForm::btRestartServiceClick(QObject* /*Sender*/) {
  if (!CheckSettingsSaved()) return;
  StopServiceByName(ComposedServiceName(), true);
  if (StartServiceByName(ComposedServiceName(), "")) {
    ShowUserMessage("Сервис с именем " + ComposedServiceName() + " успешно запущен");
  } else {
    ShowUserMessage("Сервис с именем " + ComposedServiceName() + " не удалось запустить");
  }
}

// This and the two handlers below show a fixed hint and touch no state.
void TmainForm::btServiceNameClick(QObject* /*Sender*/) {
  ShowUserMessage(
      "Для однозначной идентификации нашей службы к названию будет добавлено слово "
      "\"OxbrinService\". Если оставить пустым, то название у службы останется \"OxbrinService\"");
}

void TmainForm::btServiceDisplayNameClick(QObject* /*Sender*/) {
  ShowUserMessage(
      "Для однозначной идентификации нашей службы к отображаемому имени будет добавлено слово "
      "\"OxbrinService\". Если оставить пустым, то имя у службы останется \"OxbrinService\"");
}

void TmainForm::btServiceDescriptionClick(QObject* /*Sender*/) {
  ShowUserMessage(
      "Произвольное описание для службы, например, для идентификации клиента, если на одном "
      "сервере работает несколько одинаковых служб. Можно оставить пустым.");
}

void TmainForm::ConnectServiceCommands() {
  const std::pair<QPushButton*, void (TmainForm::*)(QObject*)> buttons[] = {
      {btInstallService, &TmainForm::btInstallServiceClick},
      {btDelService, &TmainForm::btDelServiceClick},
      {btRunSerevice, &TmainForm::btRunSereviceClick},
      {btStopService, &TmainForm::btStopServiceClick},
      {btRestartService, &TmainForm::btRestartServiceClick},
      {btServiceName, &TmainForm::btServiceNameClick},
      {btServiceDisplayName, &TmainForm::btServiceDisplayNameClick},
      {btServiceDescription, &TmainForm::btServiceDescriptionClick},
  };
  // Buttons and handlers are paired in one table. Each click calls the handler with its button, so
  // handlers reached here always run in their interactive form.
  for (const auto& [button, handler] : buttons) {
    // The structured bindings are copied into init-captures, because before C++20 a lambda cannot
    // capture a structured binding directly.
    connect(button, &QPushButton::clicked, this,
            Guarded([this, button = button, handler = handler] { (this->*handler)(button); }));
  }
}
