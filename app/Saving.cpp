// The "Сохранить" button: the input checks, the settings file, then the own
// external address and port published for the current department.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <regex>

#include "app/HandlerGuard.h"
#include "app/TextUtil.h"
#include "app/mainGUI.h"
#include "db/ConnectionsPoolUnit.h"
#include "publish/PublishAddress.h"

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

  const std::string no_database = "Нет подключения к базе данных! Текст ошибки: ";
  std::string error;
  if (!TestDatabaseConnection(error)) {
    ShowUserMessage(no_database + error);
    return;
  }
  {
    TBorrowedConnection con(ctFB, false, "btSaveClick");
    // The server went away right after the test.
    if (!con) {
      ShowUserMessage(no_database);
      return;
    }
    PublishAddress(*con, SelectedAccessMode(), TrimmedText(eGlobalAddress),
                   TrimmedText(eGlobalPort));
    // The next refresh fills them again with what the database now holds.
    eGlobalAddress->clear();
    eGlobalPort->clear();
  }
  ShowUserMessage("Настройки сохранены. Перезапустите службу " + ComposedServiceName());
}

void TmainForm::ConnectSaving() {
  connect(btSave, &QPushButton::clicked, this, Guarded([this] { btSaveClick(btSave); }));
}
