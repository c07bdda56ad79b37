// The automatic configuration's handlers: the full form (the button and the
// unattended /autoconfig) and the defaults button. The values come from
// autoconfig/ClassicAgentDefaults.h; the window only shows them and runs
// its own save, install and start.
#include <QPushButton>

#include "app/HandlerGuard.h"
#include "app/mainGUI.h"
#include "autoconfig/ClassicAgentDefaults.h"
#include "log/LogUnitEx.h"
#include "platform/ProgramFolder.h"

bool TmainForm::LoadClassicAgentDefaults() {
  TOxbrinSettings values = WindowSettings();
  TClassicAgentOutcome outcome;
  try {
    outcome = ::LoadClassicAgentDefaults(platform::ProgramFolder(), values, LogGUI);
  } catch (...) {
    // What was found before the error stays in the window.
    ShowTextSettings(values);
    throw;
  }
  ShowTextSettings(values);
  if (!outcome.Loaded) ShowUserMessage(outcome.Message);
  LogGUI(kClassicAgentDefaultsDone);
  return outcome.Loaded;
}

void TmainForm::btSilentStartClick(QObject* Sender) {
  const bool interactive = Sender != nullptr;
  LogGUI("Запустили процесс автоматической настройки");
  if (!ClassicAgentFilesPresent(platform::ProgramFolder())) {
    ShowUserMessage(
        "Для автоматической настройке необходимо рядом с GUI положить файлы Corvena.xml и "
        "AgentSettings.ini классического агента");
    return;
  }
  if (!LoadClassicAgentDefaults()) return;

  // Saved as it stands: the save button's checks do not apply here and
  // nothing is published to the database.
  LogGUI("Сохраняем настройки выставленные на предыдущем этапе");
  SaveSettings();
  LogGUI("Закончили сохранять настройки");

  if (!interactive || btInstallService->isEnabled()) {
    LogGUI("Фоново планируем установку службы");
    btInstallServiceClick(nullptr);
  }
  if (interactive && !btRunSerevice->isEnabled()) return;
  LogGUI("Фоново планируем запуск службы");
  btRunSereviceClick(nullptr);
}

void TmainForm::btSetDefOptionsClick(QObject* /*Sender*/) { LoadClassicAgentDefaults(); }

void TmainForm::ConnectAutoconfig() {
  connect(btSilentStart, &QPushButton::clicked, this,
          Guarded([this] { btSilentStartClick(btSilentStart); }));
  connect(btSetDefOptions, &QPushButton::clicked, this,
          Guarded([this] { btSetDefOptionsClick(btSetDefOptions); }));
}
