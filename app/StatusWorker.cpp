#include "app/StatusWorker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/mainGUI.h"
#include "platform/Clock.h"
#include "service/ServiceWork.h"

namespace {

std::atomic<long long> g_interval_ms{500};

// The object the worker's calls are queued to: created on the window thread
// and never destroyed, so a queued call never meets a dead receiver.
QObject* Bridge() {
  static QObject* bridge = new QObject;
  return bridge;
}

void RunWorker(QPointer<TmainForm> form) {
  std::string watched_service_name;
  std::string last_status_text;
  for (;;) {
    platform::Clock().SleepFor(std::chrono::milliseconds(g_interval_ms.load()));
    bool window_gone = false;
    try {
      QMetaObject::invokeMethod(
          Bridge(),
          [&] {
            if (form) {
              watched_service_name = form->ComposedServiceName();
            } else {
              window_gone = true;
            }
          },
          Qt::BlockingQueuedConnection);
      if (window_gone) return;
      std::string text = ServiceStatusText(watched_service_name);
      if (text != last_status_text) {
        last_status_text = text;
        QMetaObject::invokeMethod(
            Bridge(),
            [&] {
              if (form) {
                form->ShowServiceStatus(last_status_text);
              } else {
                window_gone = true;
              }
            },
            Qt::BlockingQueuedConnection);
        if (window_gone) return;
      }
      // RefreshServerAddressAndPort (while CorvenaDBConnect) is not built yet.
    } catch (...) {
      // A failed cycle is not reported; the next one starts with the sleep.
    }
  }
}

}  // namespace

void TmainForm::StartStatusWorker() { ::StartStatusWorker(this); }

void StartStatusWorker(TmainForm* form) {
  Bridge();  // created here, on the window thread
  std::thread(RunWorker, QPointer<TmainForm>(form)).detach();
}

std::chrono::milliseconds StatusWorkerInterval() {
  return std::chrono::milliseconds(g_interval_ms.load());
}

void SetStatusWorkerInterval(std::chrono::milliseconds interval) {
  g_interval_ms.store(interval.count());
}
