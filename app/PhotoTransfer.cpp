// Page 3: the photo counters and the two transfers between the database and
// the local storage. The work is photos/'s; this file moves its texts into
// the page's controls.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/HandlerGuard.h"
#include "app/TextUtil.h"
#include "app/UserMessage.h"
#include "app/mainGUI.h"
#include "photos/PhotoCounts.h"
#include "photos/PhotoTransfer.h"

namespace {

// The window as the host of a transfer: TaskRun is its stop flag.
class TWindowTransferHost : public IPhotoTransferHost {
 public:
  // Routes one transfer's callbacks into the window: its lines go to Memo1, and its progress and
  // end caption go to LS2FSProgress. The host lives on RunTransfer's stack, so it exists only for
  // the one call.
  explicit TWindowTransferHost(TmainForm& Form) : F(Form) {}

  void ClearLines() override { F.Memo1->clear(); }
  void AddLine(const std::string& Line) override { F.Memo1->appendPlainText(ToQ(Line)); }
  void ShowProgress(std::int64_t Done, std::int64_t Total) override {
    F.LS2FSProgress->setText(ToQ(TransferProgressText(Done, Total)));
  }
  // Clearing TaskRun here lets the next click on either transfer button start a new transfer
  // instead of stopping this one.
  void Ended(const std::string& Caption) override {
    F.TaskRun = false;
    F.LS2FSProgress->setText(ToQ(Caption));
  }
  // Processing events lets the window repaint and take a second click on LS2DB or DB2LS. That
  // click flips TaskRun to false, and the transfer learns of it through KeepRunning.
  void BetweenBatches() override { QCoreApplication::processEvents(); }
  bool KeepRunning() override { return F.TaskRun; }

 private:
  TmainForm& F;
};

// TransferPhotos runs to its end inside this call, and the titled message appears only after it
// returns.
void RunTransfer(TmainForm& Form, TTransferDirection Direction) {
  TWindowTransferHost host(Form);
  TransferPhotos(Direction, host);
  UserInterface().ShowTitledMessage("Закончили", TransferEndCaption(Direction));
}

}  // namespace

void TmainForm::btRefreshDBPhotoClick(QObject* /*Sender*/) {
  eDBPhoto->setText(QString::number(CountPhotos(TPhotoState::Database)));
}

void TmainForm::btRefreshLSPhotoClick(QObject* /*Sender*/) {
  eLSPhoto->setText(QString::number(CountPhotos(TPhotoState::Storage)));
}

// TaskRun is both the running flag and the stop request. A click while idle sets it and starts the
// transfer. A click during a transfer clears it and returns. Both buttons share the flag, so
// clicking DB2LS during an LS2DB transfer stops that transfer rather than starting another.
void TmainForm::LS2DBClick(QObject* /*Sender*/) {
  const bool wasRunning = TaskRun;
  TaskRun = !TaskRun;
  if (!wasRunning) TransferLS2DB();
}

void TmainForm::DB2LSClick(QObject* /*Sender*/) {
  const bool wasRunning = TaskRun;
  TaskRun = !TaskRun;
  if (!wasRunning) TransferDB2LS();
}

void TmainForm::TransferLS2DB() { RunTransfer(*this, TTransferDirection::LS2DB); }

void TmainForm::TransferDB2LS() { RunTransfer(*this, TTransferDirection::DB2LS); }

// Each click runs through Guarded and passes its own button as Sender.
void TmainForm::ConnectPhotoPage() {
  connect(btRefreshDBPhoto, &QPushButton::clicked, this,
          Guarded([this] { btRefreshDBPhotoClick(btRefreshDBPhoto); }));
  connect(btRefreshLSPhoto, &QPushButton::clicked, this,
          Guarded([this] { btRefreshLSPhotoClick(btRefreshLSPhoto); }));
  connect(LS2DB, &QPushButton::clicked, this, Guarded([this] { LS2DBClick(LS2DB); }));
  connect(DB2LS, &QPushButton::clicked, this, Guarded([this] { DB2LSClick(DB2LS); }));
}
