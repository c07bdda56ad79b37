// refill_bench: the time from a click on "Сохранить" in the own-address mode
// until the external address edit shows the saved address again, with the
// status worker at its real interval (500 ms), in the real window
// (offscreen) against a private Firebird server the program starts itself.
//
// Each round saves a new address and port, then processes the window's
// events until the worker has filled the emptied edits; a random pause
// between rounds spreads the save over the worker's cycle. The reference,
// measured in the same run, is what the worker cannot do faster: one
// interval plus one refresh of its own (the database test and both
// statements, timed on the window thread).
//
// Usage: refill_bench [rounds]   (default 20)
// Last line: "refill_bench: total_max_ms=X ratio=Y" (the slowest click to
// shown address, and the slowest refill over interval + refresh; the goal
// is a total below 600 ms).
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/HandlerGuard.h"
#include "app/StatusWorker.h"
#include "app/UserMessage.h"
#include "app/mainGUI.h"
#include "bench/common/BenchServer.h"
#include "db/ConnectionsPoolUnit.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Messages answered at once.
class TQuietUserInterface : public IUserInterface {
 public:
  void ShowMessage(const std::string&) override {}
  void ShowError(const std::string& text) override {
    std::fprintf(stderr, "refill_bench: error: %s\n", text.c_str());
  }
  std::optional<std::string> OpenFile(const std::vector<TFileFilter>&) override {
    return std::nullopt;
  }
};

template <class F>
bool ProcessEventsUntil(F cond, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = SteadyClock::now() + limit;
  while (!cond()) {
    if (SteadyClock::now() > deadline) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TOxbrinApplication app(argc, argv);
  TConnectionsPool::StartConnectionsPool();
  int rc = 0;
  {
    TBenchServer server("main", "");
    const std::string folder = server.dir + "/program";
    fs::create_directories(folder);
    {
      platform::TProfileFile ini(folder + "/Oxbrin.ini");
      ini.WriteString("DBConnection", "Database", server.database);
      ini.WriteString("DBConnection", "Server", "127.0.0.1");
      ini.WriteString("DBConnection", "Port", std::to_string(server.port));
      ini.WriteString("DBConnection", "UserName", "SYSDBA");
      ini.WriteString("DBConnection", "Password", server.password);
    }
    platform::SetProgramFolder(folder);
    TQuietUserInterface ui;
    TScopedUserInterface scoped_ui(&ui);

    std::unique_ptr<TmainForm> form(CreateMainForm({}));
    form->rbUseLocal->setChecked(true);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause_ms(0, 500);
    std::vector<double> save, refill, total, refresh;
    for (int i = 0; i < rounds && rc == 0; ++i) {
      const auto pause_end = SteadyClock::now() + std::chrono::milliseconds(pause_ms(random));
      ProcessEventsUntil([&] { return SteadyClock::now() >= pause_end; });
      const std::string address = "agent-" + std::to_string(i) + ".example";
      form->eGlobalAddress->setText(QString::fromStdString(address));
      form->eGlobalPort->setText(QString::number(8000 + i));
      const auto t0 = SteadyClock::now();
      form->btSave->click();
      const auto t1 = SteadyClock::now();
      if (!ProcessEventsUntil(
              [&] { return form->eGlobalAddress->text().toStdString() == address; })) {
        std::fprintf(stderr, "refill_bench: round %d: the address did not come back\n", i);
        rc = 1;
      }
      const auto t2 = SteadyClock::now();
      save.push_back(Ms(t1 - t0));
      refill.push_back(Ms(t2 - t1));
      total.push_back(Ms(t2 - t0));
    }
    // The reference: one refresh on the window thread, edits empty.
    for (int i = 0; i < rounds && rc == 0; ++i) {
      form->eGlobalAddress->clear();
      form->eGlobalPort->clear();
      const auto t0 = SteadyClock::now();
      form->RefreshServerAddressAndPort();
      refresh.push_back(Ms(SteadyClock::now() - t0));
    }
    form.reset();
    ProcessEventsUntil([] { return BusyStatusWorkers() == 0; });
    TConnectionsPool::ReCreateConnectionPool();
    platform::SetProgramFolder("");

    if (rc == 0) {
      const double interval = static_cast<double>(StatusWorkerInterval().count());
      const double total_max = *std::max_element(total.begin(), total.end());
      const double refill_max = *std::max_element(refill.begin(), refill.end());
      std::printf("rounds=%d interval_ms=%.0f\n", rounds, interval);
      std::printf("save_median_ms=%.1f refill_median_ms=%.1f refill_max_ms=%.1f\n", Median(save),
                  Median(refill), refill_max);
      std::printf("total_median_ms=%.1f total_max_ms=%.1f refresh_median_ms=%.1f\n", Median(total),
                  total_max, Median(refresh));
      std::printf("refill_bench: total_max_ms=%.1f ratio=%.2f\n", total_max,
                  refill_max / (interval + Median(refresh)));
    }
  }
  TConnectionsPool::ShutdownConnectionsPool();
  return rc;
}
