#include "app/TerminationClose.h"

#include <QMetaObject>
#include <QWidget>
#include <mutex>

#include "platform/TerminationSignals.h"

namespace {

std::mutex g_mutex;
QWidget* g_window = nullptr;  // under g_mutex

// Under g_mutex: the window cannot go while the close is posted. The call
// takes the lock once before it runs, so it is ordered after the posting for
// thread-checking tools too (Qt's own hand-over is invisible to them).
void PostClose() {
  if (!g_window) return;
  QWidget* window = g_window;
  QMetaObject::invokeMethod(
      window,
      [window] {
        { std::lock_guard<std::mutex> order(g_mutex); }
        window->close();
      },
      Qt::QueuedConnection);
}

}  // namespace

void CatchTerminationSignalsForWindow() {
  platform::CatchTerminationSignals([](int) {
    std::lock_guard<std::mutex> lock(g_mutex);
    PostClose();
  });
}

TTerminationClose::TTerminationClose(QWidget* window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_window = window;
  if (platform::TerminationRequested()) PostClose();
}

TTerminationClose::~TTerminationClose() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_window = nullptr;
}
