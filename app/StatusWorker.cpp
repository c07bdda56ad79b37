#include "app/StatusWorker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/mainGUI.h"
#include "platform/Clock.h"
#include "service/ServiceWork.h"

namespace {

std::atomic<long long> g_interval_ms{500};
std::atomic<std::size_t> g_busy_workers{0};

// Counts a worker as busy for the rest of its cycle.
struct TBusyCycle {
  TBusyCycle() { ++g_busy_workers; }
  ~TBusyCycle() { --g_busy_workers; }
  TBusyCycle(const TBusyCycle&) = delete;
  TBusyCycle& operator=(const TBusyCycle&) = delete;
};

// The object the worker's calls are queued to: created on the window thread
// and never destroyed, so a queued call never meets a dead receiver.
QObject* Bridge() {
  static QObject* bridge = new QObject;
  return bridge;
}

// What a worker shares with the window thread: the lock that orders every
// queued call after its posting, and the flag set when the window goes.
struct TWorkerLink {
  std::mutex mu;
  bool window_gone = false;  // guarded by mu
};

// Runs fn on the window thread and waits until it has run: a synchronised
// call. The call is queued and the worker waits on a future that the call
// fulfils; the link's lock orders the posting before the call, so the
// hand-over is visible to thread-checking tools too. False when the window
// is gone or the call was dropped unrun (the application is ending).
template <class F>
bool CallOnWindowThread(const std::shared_ptr<TWorkerLink>& link, F fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  {
    std::lock_guard lock(link->mu);
    if (link->window_gone) return false;
    QMetaObject::invokeMethod(
        Bridge(),
        [link, fn = std::move(fn), done]() mutable {
          { std::lock_guard order(link->mu); }
          try {
            fn();
          } catch (...) {
          }
          done->set_value();
        },
        Qt::QueuedConnection);
  }
  try {
    ran.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

void RunWorker(QPointer<TmainForm> form, std::shared_ptr<TWorkerLink> link) {
  std::string watched_service_name;
  std::string last_status_text;
  // A synchronised call with the window for the published address refresh;
  // false once the window is gone.
  const TmainForm::TWindowCall with_window = [&](const std::function<void(TmainForm&)>& fn) {
    bool gone = false;
    return CallOnWindowThread(link,
                              [&] {
                                if (form) {
                                  fn(*form);
                                } else {
                                  gone = true;
                                }
                              }) &&
           !gone;
  };
  for (;;) {
    platform::Clock().SleepFor(std::chrono::milliseconds(g_interval_ms.load()));
    TBusyCycle busy;
    bool window_gone = false;
    bool database_connected = false;
    try {
      if (!CallOnWindowThread(link,
                              [&] {
                                if (form) {
                                  watched_service_name = form->ComposedServiceName();
                                  database_connected = form->CorvenaDBConnect;
                                } else {
                                  window_gone = true;
                                }
                              }) ||
          window_gone) {
        return;
      }
      std::string text = ServiceStatusText(watched_service_name);
      if (text != last_status_text) {
        last_status_text = text;
        if (!CallOnWindowThread(link,
                                [&] {
                                  if (form) {
                                    form->ShowServiceStatus(last_status_text);
                                  } else {
                                    window_gone = true;
                                  }
                                }) ||
            window_gone) {
          return;
        }
      }
      if (database_connected) TmainForm::RefreshServerAddressAndPort(with_window);
    } catch (...) {
      // A failed cycle is not reported; the next one starts with the sleep.
    }
  }
}

}  // namespace

void TmainForm::StartStatusWorker() { ::StartStatusWorker(this); }

void StartStatusWorker(TmainForm* form) {
  auto link = std::make_shared<TWorkerLink>();
  // Runs on the window thread while the window is destroyed; from then on
  // the worker posts nothing more and ends.
  QObject::connect(form, &QObject::destroyed, Bridge(), [link] {
    std::lock_guard lock(link->mu);
    link->window_gone = true;
  });
  std::thread(RunWorker, QPointer<TmainForm>(form), link).detach();
}

std::chrono::milliseconds StatusWorkerInterval() {
  return std::chrono::milliseconds(g_interval_ms.load());
}

void SetStatusWorkerInterval(std::chrono::milliseconds interval) {
  g_interval_ms.store(interval.count());
}

std::size_t BusyStatusWorkers() { return g_busy_workers.load(); }
