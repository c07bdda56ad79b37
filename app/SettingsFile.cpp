// Oxbrin.ini <-> the window, and the three file pickers of the database page.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/HandlerGuard.h"
#include "app/TextUtil.h"
#include "app/mainGUI.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"

namespace {

const char* const kHTTPServer = "HTTPServer";
const char* const kStdAgent = "StdAgent";
const char* const kDBConnection = "DBConnection";
const char* const kService = "Service";

// The selected item of the debug-log combo box: the current index while the
// text shown is that item's caption, -1 once something else was typed.
int SelectedItem(const QComboBox* cb) {
  int i = cb->currentIndex();
  if (i < 0 || cb->currentText() != cb->itemText(i)) return -1;
  return i;
}

}  // namespace

std::string TmainForm::SettingsFileName() {
  return platform::JoinPath(platform::ProgramFolder(), "Oxbrin.ini");
}

void TmainForm::LoadSettings() {
  platform::TProfileFile ini(SettingsFileName());
  auto load = [&ini](QLineEdit* edit, const char* section, const char* key) {
    edit->setText(ToQ(TrimText(ini.ReadString(section, key, ""))));
  };

  load(eServerAddress, kHTTPServer, "ServerAddr");
  load(eServerPort, kHTTPServer, "ServerPort");
  load(eServerGUID, kHTTPServer, "GUID");

  load(eAgentAddress, kStdAgent, "Host");
  load(eAgentPort, kStdAgent, "Port");

  load(ePathDB, kDBConnection, "Database");
  load(eProtocolBD, kDBConnection, "Protocol");
  load(eServerDB, kDBConnection, "Server");
  load(ePortBD, kDBConnection, "Port");
  load(eCharacterBD, kDBConnection, "CharacterSet");
  load(ePageSizeBD, kDBConnection, "PageSize");
  load(eUserNameBD, kDBConnection, "UserName");
  load(ePswBD, kDBConnection, "Password");
  load(eVendorLibx32, kDBConnection, "VendorLib32");
  load(eVendorLibx64, kDBConnection, "VendorLib64");

  {
    // Loading the value does not switch the running service's logging.
    QSignalBlocker block(cbDebuglog);
    cbDebuglog->setCurrentIndex(ini.ReadBool(kHTTPServer, "Debuglog", false) ? 1 : 0);
  }

  const bool use_ssh = ini.ReadBool(kHTTPServer, "UseCorvenaSSH", true);
  const bool was_ssh = rbUseSSH->isChecked();
  {
    QSignalBlocker block_ssh(rbUseSSH);
    QSignalBlocker block_local(rbUseLocal);
    (use_ssh ? rbUseSSH : rbUseLocal)->setChecked(true);
  }
  // A changed mode runs the mode switch as a click would; its errors reach
  // the caller of LoadSettings.
  if (rbUseSSH->isChecked() != was_ssh) rbUseSSHClick(use_ssh ? rbUseSSH : rbUseLocal);

  load(eServiceName, kService, "ServiceName");
  load(eServiceDisplayName, kService, "ServiceDisplayName");
  load(eServiceDescription, kService, "ServiceDescription");
}

void TmainForm::SaveSettings() {
  platform::TProfileFile ini(SettingsFileName());
  auto save = [&ini](const char* section, const char* key, const QLineEdit* edit) {
    ini.WriteString(section, key, TrimmedText(edit));
  };
  const bool use_ssh = rbUseSSH->isChecked();

  save(kHTTPServer, "ServerAddr", eServerAddress);
  save(kHTTPServer, "ServerPort", eServerPort);
  save(kHTTPServer, "GUID", eServerGUID);
  ini.WriteBool(kHTTPServer, "UseCorvenaSSH", use_ssh);
  ini.WriteBool(kHTTPServer, "Debuglog", SelectedItem(cbDebuglog) == 1);
  ini.WriteString(kHTTPServer, "OxDifAddr", use_ssh ? std::string() : TrimmedText(eGlobalAddress));
  ini.WriteString(kHTTPServer, "OxDifPort", use_ssh ? std::string() : TrimmedText(eGlobalPort));

  save(kStdAgent, "Host", eAgentAddress);
  save(kStdAgent, "Port", eAgentPort);

  save(kDBConnection, "Database", ePathDB);
  save(kDBConnection, "Protocol", eProtocolBD);
  save(kDBConnection, "Server", eServerDB);
  save(kDBConnection, "Port", ePortBD);
  save(kDBConnection, "CharacterSet", eCharacterBD);
  save(kDBConnection, "PageSize", ePageSizeBD);
  save(kDBConnection, "UserName", eUserNameBD);
  save(kDBConnection, "Password", ePswBD);
  save(kDBConnection, "VendorLib32", eVendorLibx32);
  save(kDBConnection, "VendorLib64", eVendorLibx64);

  save(kService, "ServiceName", eServiceName);
  save(kService, "ServiceDisplayName", eServiceDisplayName);
  save(kService, "ServiceDescription", eServiceDescription);
}

void TmainForm::btPathDBClick(QObject* /*Sender*/) {
  fOpen.Filter.clear();
  fOpen.Filter.push_back({"Файл базы данных (*.FDB)", "*.FDB"});
  fOpen.Filter.push_back({"Файл базы данных (*.DB)", "*.DB"});
  if (fOpen.Execute()) ePathDB->setText(ToQ(fOpen.FileName));
}

void TmainForm::btVendorLibx32Click(QObject* /*Sender*/) {
  fOpen.Filter.clear();
  fOpen.Filter.push_back({"Библиотека БД (*.dll)", "*.dll"});
  if (fOpen.Execute()) eVendorLibx32->setText(ToQ(fOpen.FileName));
}

void TmainForm::btVendorLibx64Click(QObject* /*Sender*/) {
  fOpen.Filter.clear();
  fOpen.Filter.push_back({"Библиотека БД (*.dll)", "*.dll"});
  if (fOpen.Execute()) eVendorLibx64->setText(ToQ(fOpen.FileName));
}

void TmainForm::ConnectSettingsFile() {
  connect(btPathDB, &QPushButton::clicked, this, Guarded([this] { btPathDBClick(btPathDB); }));
  connect(btVendorLibx32, &QPushButton::clicked, this,
          Guarded([this] { btVendorLibx32Click(btVendorLibx32); }));
  connect(btVendorLibx64, &QPushButton::clicked, this,
          Guarded([this] { btVendorLibx64Click(btVendorLibx64); }));
}
