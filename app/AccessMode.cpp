// The server access mode (SSH tunnel or an own external address and port)
// and the published address and port shown for it.
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/HandlerGuard.h"
#include "app/TextUtil.h"
#include "app/mainGUI.h"
#include "db/ConnectionsPoolUnit.h"
#include "publish/PublishedAddressRefresh.h"

namespace {

// The row handler, on the window thread.
void ShowPublishedRow(TmainForm& f, std::int64_t Department, const TPublishedRow& Row) {
  TAddressEdits edits{FromQ(f.eGlobalAddress->text()), FromQ(f.eGlobalPort->text())};
  ApplyPublishedRow(edits, f.SelectedAccessMode(), Department, Row);
  // An edit keeps its cursor unless its text really changes.
  if (FromQ(f.eGlobalAddress->text()) != edits.Address)
    f.eGlobalAddress->setText(ToQ(edits.Address));
  if (FromQ(f.eGlobalPort->text()) != edits.Port) f.eGlobalPort->setText(ToQ(edits.Port));
}

}  // namespace

TAccessMode TmainForm::SelectedAccessMode() const {
  return rbUseSSH->isChecked() ? TAccessMode::Tunnel : TAccessMode::Own;
}

void TmainForm::rbUseSSHClick(QObject* /*Sender*/) {
  const bool own = rbUseLocal->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{lGlobalAddress, eGlobalAddress, lGlobalPort, eGlobalPort}) {
    w->setEnabled(own);
  }
  eGlobalAddress->clear();
  eGlobalPort->clear();
  RefreshServerAddressAndPort();
}

void TmainForm::RefreshServerAddressAndPort() {
  RefreshServerAddressAndPort([this](const std::function<void(TmainForm&)>& fn) {
    fn(*this);
    return true;
  });
}

void TmainForm::RefreshServerAddressAndPort(const TWindowCall& Call) {
  // A refresh only fills two empty edits.
  bool both_empty = false;
  if (!Call([&](TmainForm& f) {
        both_empty = TrimmedText(f.eGlobalPort).empty() && TrimmedText(f.eGlobalAddress).empty();
      }) ||
      !both_empty) {
    return;
  }
  std::string ignored;
  const bool connected = CheckDatabaseConnection(ignored);
  if (!Call([&](TmainForm& f) { f.CorvenaDBConnect = connected; }) || !connected) return;

  TBorrowedConnection con(ctFB, false, "RefreshServerAddressAndPort");
  if (!con) return;
  const std::int64_t department = CurrentDepartment(*con);
  ForEachPublishedRow(*con, department, [&](const TPublishedRow& row) {
    return Call([&](TmainForm& f) { ShowPublishedRow(f, department, row); });
  });
}

void TmainForm::ConnectAccessMode() {
  // Runs whenever either button becomes selected, by a click or by the
  // program; a button that is deselected does not run it.
  for (QRadioButton* rb : {rbUseSSH, rbUseLocal}) {
    connect(rb, &QRadioButton::toggled, this, [this, rb](bool checked) {
      if (checked) RunGuarded([this, rb] { rbUseSSHClick(rb); });
    });
  }
}
