// The "Сохранить" button.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <regex>

#include "app/HandlerGuard.h"
#include "app/TextUtil.h"
#include "app/mainGUI.h"

void TmainForm::btSaveClick(QObject* /*Sender*/) {
  if (rbUseSSH->isChecked() && TrimmedText(eServerGUID).empty()) {
    ShowUserMessage("Не введен \"GUID сервера (для SSH)\"");
    return;
  }
  static const std::regex kServiceNameRule("^[A-Za-z0-9_]+$");
  const std::string service_name = TrimmedText(eServiceName);
  if (!service_name.empty() && !std::regex_match(service_name, kServiceNameRule)) {
    ShowUserMessage(
        "В качестве названия службы разрешено использовать только цифры и буквы латинского "
        "алфавита");
    return;
  }
  SaveSettings();
  // The database test and the publishing of the own address and port run here.
  ShowUserMessage("Настройки сохранены. Перезапустите службу " + ComposedServiceName());
}

void TmainForm::ConnectSaving() {
  connect(btSave, &QPushButton::clicked, this, Guarded([this] { btSaveClick(btSave); }));
}
