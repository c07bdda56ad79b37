// Support of the service window tests: the window over a private registry,
// with the stand-in agent placed beside the program, and event pumping
// until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <thread>

#include "app/AppTestSupport.h"
#include "app/StatusWorker.h"
#include "app/TextUtil.h"
#include "service/ScmTestSupport.h"
#include "service/ServiceWait.h"

class TServiceWindowTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    TServiceWaitLimits limits;
    limits.SteadySettle = std::chrono::milliseconds(200);
    SetServiceWaitLimits(limits);
    SetStatusWorkerInterval(std::chrono::milliseconds(20));
  }
  void TearDown() override {
    TWindowTest::TearDown();
    SetServiceWaitLimits(TServiceWaitLimits{});
    SetStatusWorkerInterval(std::chrono::milliseconds(500));
  }

  // Oxbrin.ini with the service names and the HTTP address and port, and
  // the agent's program beside the window's program.
  void PlaceAgentBeside(const std::string& name, int port = 0,
                        const std::string& address = "127.0.0.1") {
    PlaceAgent(dir_.path(), name, "Display " + name, "Description " + name, port, address);
  }

  // Processes events until pred holds (at most 20 s); returns pred().
  static bool PumpUntil(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
  }

  static std::string Text(const QLabel* l) { return FromQ(l->text()); }
  static QColor Colour(const QLabel* l) { return l->palette().color(QPalette::WindowText); }

  // Enabled state of install, delete, run, stop, restart.
  std::vector<bool> Buttons(const TmainForm& f) const {
    return {f.btInstallService->isEnabled(), f.btDelService->isEnabled(),
            f.btRunSerevice->isEnabled(), f.btStopService->isEnabled(),
            f.btRestartService->isEnabled()};
  }

  TScopedRegistry reg_;
};
