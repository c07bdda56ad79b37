// Creation and destruction of the window and the start-up order.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

#include "app/HandlerGuard.h"
#include "app/mainGUI.h"

TmainForm* mainForm = nullptr;

bool IsAutoconfigRequested(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "/autoconfig") != arguments.end();
}

TmainForm::TmainForm(std::vector<std::string> arguments, QWidget* parent)
    : QWidget(parent), FArguments(std::move(arguments)) {
  BuildLayout();
  WireHandlers();
  // Opens centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

TmainForm::~TmainForm() {
  RunGuarded([this] { FormDestroy(this); });
  if (mainForm == this) mainForm = nullptr;
}

TmainForm* CreateMainForm(std::vector<std::string> arguments) {
  auto* form = new TmainForm(std::move(arguments));
  mainForm = form;
  RunGuarded([form] { form->FormCreate(form); });
  return form;
}

void TmainForm::FormCreate(QObject* /*Sender*/) {
  if (IsAutoconfigRequested(FArguments)) {
    try {
      LoadSettings();
      // The unattended automatic configuration runs here.
    } catch (...) {
      // The unattended run ends with exit code 0 whatever happened; its
      // error is neither shown nor logged.
    }
    FUnattendedRunDone = true;
    return;
  }
  TestDatabaseConnection();  // a failure shows nothing
  pc->tabBar()->setVisible(false);
  lClick(lServerOptions);
  LoadSettings();
  UpdateServiceButtons();
  ShowServiceStatus("");
  RefreshServerAddressAndPort();
  StartStatusWorker();
  pVendorLibx32->setVisible(true);
  pVendorLibx64->setVisible(false);
}

void TmainForm::FormDestroy(QObject* /*Sender*/) { CorvenaDBConnect = false; }
