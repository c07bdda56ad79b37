// The program entry of OxbrinGUI.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/HandlerGuard.h"
#include "app/StartupProbe.h"
#include "app/TerminationClose.h"
#include "app/mainGUI.h"
#include "db/ConnectionsPoolUnit.h"
#include "log/LogUnit.h"

namespace {

// The unattended run must not need a display: without one (and without an
// explicit choice of platform) Qt runs offscreen, and the messages that would
// be modal go to standard error instead.
void UseOffscreenPlatformWithoutDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CatchTerminationSignalsForWindow();  // before the log engine's thread and the client library
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (IsAutoconfigRequested(arguments)) UseOffscreenPlatformWithoutDisplay();

  TLog::StartLog();
  TConnectionsPool::StartConnectionsPool();  // the empty pool, after the log engine
  {
    TOxbrinApplication app(argc, argv);
    // Every top-level window has its own taskbar button.
    std::unique_ptr<TmainForm> form(CreateMainForm(arguments));
    if (!form->UnattendedRunDone()) {
      InstallStartupProbe(form.get());
      TTerminationClose close_on_signal(form.get());
      form->show();
      app.exec();
    }
    form.reset();  // FormDestroy
  }
  TConnectionsPool::ShutdownConnectionsPool();  // its connections, before the log engine
  TLog::Shutdown();
  return 0;
}
