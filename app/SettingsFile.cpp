// Oxbrin.ini <-> the window, and the three file pickers of the database page.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <string>
#include <utility>
#include <vector>

#include "app/HandlerGuard.h"
#include "app/TextUtil.h"
#include "app/mainGUI.h"
#include "settings/OxbrinSettings.h"

namespace {

// A text edit of the window, on page 0 or on a page that may not be made
// yet (then its text is the one kept for it).
class TEditText {
 public:
  TEditText(QLineEdit* edit) : edit_(edit) {}
  TEditText(const TPageEdit& edit) : page_edit_(&edit) {}
  QString Text() const { return page_edit_ ? page_edit_->Text() : edit_->text(); }
  void SetText(const QString& text) const {
    if (page_edit_) {
      page_edit_->SetText(text);
    } else {
      edit_->setText(text);
    }
  }

 private:
  QLineEdit* edit_ = nullptr;
  const TPageEdit* page_edit_ = nullptr;
};

using TTextFields = std::vector<std::pair<TEditText, std::string*>>;

// The window's text edits beside the fields of s they show, in the file's
// order; the Service section's apart, since loading fills those after the
// access mode.
TTextFields LeadingTextFields(const TmainForm& f, TOxbrinSettings& s) {
  return {
      {f.eServerAddress, &s.HTTPServer.ServerAddr},
      {f.eServerPort, &s.HTTPServer.ServerPort},
      {f.eServerGUID, &s.HTTPServer.GUID},
      {f.eAgentAddress, &s.StdAgent.Host},
      {f.eAgentPort, &s.StdAgent.Port},
      {f.ePathDB, &s.DBConnection.Database},
      {f.eProtocolBD, &s.DBConnection.Protocol},
      {f.eServerDB, &s.DBConnection.Server},
      {f.ePortBD, &s.DBConnection.Port},
      {f.eCharacterBD, &s.DBConnection.CharacterSet},
      {f.ePageSizeBD, &s.DBConnection.PageSize},
      {f.eUserNameBD, &s.DBConnection.UserName},
      {f.ePswBD, &s.DBConnection.Password},
      {f.eVendorLibx32, &s.DBConnection.VendorLib32},
      {f.eVendorLibx64, &s.DBConnection.VendorLib64},
  };
}

TTextFields ServiceTextFields(const TmainForm& f, TOxbrinSettings& s) {
  return {
      {f.eServiceName, &s.Service.ServiceName},
      {f.eServiceDisplayName, &s.Service.ServiceDisplayName},
      {f.eServiceDescription, &s.Service.ServiceDescription},
  };
}

// The selected item of the debug-log combo box: the current index while the
// text shown is that item's caption, -1 once something else was typed.
int SelectedItem(const QComboBox* cb) {
  int i = cb->currentIndex();
  if (i < 0 || cb->currentText() != cb->itemText(i)) return -1;
  return i;
}

}  // namespace

std::string TmainForm::SettingsFileName() { return SettingsFilePath(); }

void TmainForm::LoadSettings() {
  TOxbrinSettings s = TOxbrinSettings::Load(SettingsFileName());
  for (const auto& [edit, value] : LeadingTextFields(*this, s)) edit.SetText(ToQ(*value));

  {
    // Loading the value does not switch the running service's logging.
    QSignalBlocker block(cbDebuglog);
    cbDebuglog->setCurrentIndex(s.HTTPServer.Debuglog ? 1 : 0);
  }

  const bool use_ssh = s.HTTPServer.UseCorvenaSSH;
  const bool was_ssh = rbUseSSH->isChecked();
  {
    QSignalBlocker block_ssh(rbUseSSH);
    QSignalBlocker block_local(rbUseLocal);
    (use_ssh ? rbUseSSH : rbUseLocal)->setChecked(true);
  }
  // A changed mode runs the mode switch as a click would; its errors reach
  // the caller of LoadSettings.
  if (rbUseSSH->isChecked() != was_ssh) rbUseSSHClick(use_ssh ? rbUseSSH : rbUseLocal);

  for (const auto& [edit, value] : ServiceTextFields(*this, s)) edit.SetText(ToQ(*value));
}

void TmainForm::SaveSettings() { WindowSettings().Save(SettingsFileName()); }

TOxbrinSettings TmainForm::WindowSettings() const {
  TOxbrinSettings s;
  for (const auto& fields : {LeadingTextFields(*this, s), ServiceTextFields(*this, s)}) {
    for (const auto& [edit, value] : fields) *value = FromQ(edit.Text());
  }
  s.HTTPServer.UseCorvenaSSH = rbUseSSH->isChecked();
  s.HTTPServer.Debuglog = SelectedItem(cbDebuglog) == 1;
  s.HTTPServer.OxDifAddr = FromQ(eGlobalAddress->text());
  s.HTTPServer.OxDifPort = FromQ(eGlobalPort->text());
  return s;
}

void TmainForm::ShowTextSettings(TOxbrinSettings s) {
  for (const auto& fields : {LeadingTextFields(*this, s), ServiceTextFields(*this, s)}) {
    for (const auto& [edit, value] : fields) {
      if (FromQ(edit.Text()) != *value) edit.SetText(ToQ(*value));
    }
  }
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
