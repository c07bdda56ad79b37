// Creation and destruction of the window and the start-up order.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "app/HandlerGuard.h"
#include "app/mainGUI.h"
#include "log/LogUnit.h"
#include "log/LogUnitEx.h"

TmainForm* mainForm = nullptr;

namespace {

// The error that ended the unattended run, where a script's log finds it.
void ReportUnattendedError(const std::string& text) noexcept {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  LogGUI(text);
}

// The log engine drops what is still queued when the process ends, and an
// unattended run ends right after its last line: give the writer a moment
// (at most 2 s) to take the lines of the run.
void LetTheLogCatchUp() { TLog::WaitForQueue(std::chrono::seconds(2)); }

}  // namespace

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
    // The unattended run ends with exit code 0 whatever happened. Nobody
    // may be there to close an error message, so an error that ends it is
    // not shown, only written to standard error and the GUI log.
    try {
      LoadSettings();
      btSilentStartClick(nullptr);
    } catch (const std::exception& e) {
      ReportUnattendedError(ErrorText(e));
    } catch (...) {
      ReportUnattendedError("Unknown error");
    }
    LetTheLogCatchUp();
    FUnattendedRunDone = true;
    return;
  }
  TestDatabaseConnection();  // a failure shows nothing
  pc->tabBar()->setVisible(false);
  // The page control passes the focus to its tab bar; hidden, the tab bar
  // would stop the Tab key at the top bar's last button.
  pc->tabBar()->setFocusPolicy(Qt::NoFocus);
  lClick(lServerOptions);
  LoadSettings();
  UpdateServiceButtons();
  ShowServiceStatus("");
  RefreshServerAddressAndPort();
  StartStatusWorker();
  FDatabasePage.WhenMade([this] {
    pVendorLibx32->setVisible(true);
    pVendorLibx64->setVisible(false);
  });
}

void TmainForm::FormDestroy(QObject* /*Sender*/) { CorvenaDBConnect = false; }
