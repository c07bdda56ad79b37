// The server access mode: SSH tunnel or an own external address and port.
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/HandlerGuard.h"
#include "app/mainGUI.h"

void TmainForm::rbUseSSHClick(QObject* /*Sender*/) {
  const bool own = rbUseLocal->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{lGlobalAddress, eGlobalAddress, lGlobalPort, eGlobalPort}) {
    w->setEnabled(own);
  }
  eGlobalAddress->clear();
  eGlobalPort->clear();
  // The published address and port of the new mode are read here.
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
