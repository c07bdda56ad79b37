// Support of the service window tests: the window over a private registry,
// with the stand-in agent placed beside the program, and event pumping
// until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <algorithm>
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

  // Processes events until the GUI log channel's files beside the program
  // hold last (at most 20 s); their text, as UTF-8.
  std::string GuiLogUntil(const std::string& last) const {
    std::string log;
    PumpUntil([&] {
      log = ReadGuiLog(dir_.path());
      return log.find(last) != std::string::npos;
    });
    return log;
  }

  // The lines of log that are exactly one of lines, in log's order.
  static std::vector<std::string> LinesAmong(const std::string& log,
                                             const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < log.size()) {
      std::size_t end = log.find("\r\n", start);
      if (end == std::string::npos) end = log.size();
      // A line is the time stamp, a blank and the text.
      const std::string line = log.substr(start, end - start);
      const std::size_t blank = line.find(' ', line.find(' ') + 1);
      const std::string text = blank == std::string::npos ? line : line.substr(blank + 1);
      if (std::find(lines.begin(), lines.end(), text) != lines.end()) found.push_back(text);
      start = end + 2;
    }
    return found;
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
