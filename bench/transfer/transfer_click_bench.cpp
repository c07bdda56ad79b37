// transfer_click_bench: how long a click waits while the window moves 1,000
// photos of 100 KiB (DB2LS, then LS2DB) on a private server.
//
// The real window runs offscreen over a program folder whose Oxbrin.ini
// names the bench database. While a transfer runs, a second thread clicks
// the storage counter's button at random moments (every 20-80 ms, through
// the window's event queue, as a mouse click arrives); the time from the
// click to the start of its handler is recorded. The window answers only
// between batches, so these waits are the figure to compare with 200 ms.
// Last line: "transfer_click_bench: clicks=N p50_ms=A p99_ms=B max_ms=C".
#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "app/HandlerGuard.h"
#include "app/StatusWorker.h"
#include "app/mainGUI.h"
#include "bench/common/BenchServer.h"
#include "db/ConnectionsPoolUnit.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kPhotos = 1000;

std::string Photo(int seed) {
  std::string b(100 * 1024, '\0');
  std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(seed + 1);
  for (char& c : b) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TOxbrinApplication app(argc, argv);
  try {
    TBenchServer server("click", "");
    const std::string folder = server.dir + "/program";
    fs::create_directories(folder);
    platform::SetProgramFolder(folder);
    {
      platform::TProfileFile ini(folder + "/Oxbrin.ini");
      ini.WriteString("DBConnection", "Database", server.database);
      ini.WriteString("DBConnection", "Protocol", "TCPIP");
      ini.WriteString("DBConnection", "Server", "127.0.0.1");
      ini.WriteString("DBConnection", "Port", std::to_string(server.port));
      ini.WriteString("DBConnection", "CharacterSet", "UTF8");
      ini.WriteString("DBConnection", "UserName", server.user);
      ini.WriteString("DBConnection", "Password", server.password);
    }
    TConnectionsPool::StartConnectionsPool();
    TConnectionsPool::SetConnectionParams(
        TMyConnectionParams{server.database, "TCP", "127.0.0.1", std::to_string(server.port),
                            "UTF8", "", server.user, server.password, ""});
    {
      TBorrowedConnection c(ctFB, true);
      for (int i = 1; i <= kPhotos; ++i) {
        c->InsertFromControls("DOC_ORDER_SERV_PHOTOS", {"ID", "NORMAL"},
                              {i, Variant::FromBytes(Photo(i))});
        if (i % 50 == 0) c->Commit();
      }
      c->Commit();
    }

    std::unique_ptr<TmainForm> form(CreateMainForm({}));
    std::mutex mu;
    std::vector<double> waits_ms;
    std::atomic<bool> running{true};
    std::thread clicker([&] {
      std::mt19937 rng(12345);
      while (running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 61));
        if (!running) break;
        const auto clicked = SteadyClock::now();
        QMetaObject::invokeMethod(
            form.get(),
            [&, clicked] {
              const double ms =
                  std::chrono::duration<double, std::milli>(SteadyClock::now() - clicked).count();
              {
                std::lock_guard lock(mu);
                waits_ms.push_back(ms);
              }
              form->btRefreshLSPhoto->click();
            },
            Qt::QueuedConnection);
      }
    });
    const auto t0 = SteadyClock::now();
    form->DB2LS->click();
    const auto t1 = SteadyClock::now();
    form->LS2DB->click();
    const auto t2 = SteadyClock::now();
    running = false;
    clicker.join();
    QCoreApplication::processEvents();
    const std::string memo_end = form->LS2FSProgress->text().toStdString();
    form.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    TConnectionsPool::ShutdownConnectionsPool();

    std::vector<double> w;
    {
      std::lock_guard lock(mu);
      w = waits_ms;
    }
    std::sort(w.begin(), w.end());
    auto at = [&](double q) {
      return w.empty() ? 0.0 : w[static_cast<std::size_t>(q * (w.size() - 1))];
    };
    std::printf("db2ls %.1f s, ls2db %.1f s, end caption \"%s\"\n",
                std::chrono::duration<double>(t1 - t0).count(),
                std::chrono::duration<double>(t2 - t1).count(), memo_end.c_str());
    std::printf("transfer_click_bench: clicks=%zu p50_ms=%.1f p99_ms=%.1f max_ms=%.1f\n", w.size(),
                at(0.5), at(0.99), w.empty() ? 0.0 : w.back());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "transfer_click_bench: %s\n", e.what());
    return 1;
  }
}
