/*
 * When OXBRIN_STARTUP_PROBE is set, a probe becomes the window's child and filters its events.
 * After the first paint finishes, it prints "startup-probe: shown" to standard output. It then
 * watches standard input and closes the window on a "close" line, an empty line or end of input.
 */
#include "app/StartupProbe.h"

#include <QEvent>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class TProbe : public QObject {
 public:
  explicit TProbe(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    // reported_ keeps the report to the first paint event only.
    if (event->type() == QEvent::Paint && !reported_) {
      reported_ = true;
      // Reported once the first paint has finished.
      QTimer::singleShot(0, this, [this] { Shown(); });
    }
    return false;
  }

 private:
  void Shown() {
    std::fputs("startup-probe: shown\n", stdout);
    std::fflush(stdout);
    input_.open(stdin, QIODevice::ReadOnly);
    // Descriptor 0 is standard input. At end of input readLine gives an empty line, which closes
    // the window.
    notifier_ = new QSocketNotifier(0, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
      QByteArray line = input_.readLine().trimmed();
      if (line.isEmpty() || line == "close") {  // "close", or the bench went away
        notifier_->setEnabled(false);
        if (window_) window_->close();
      }
    });
  }

  // QPointer becomes null if the window is destroyed first, so close is then skipped.
  QPointer<QWidget> window_;
  bool reported_ = false;
  QFile input_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

void InstallStartupProbe(QWidget* window) {
  if (!std::getenv("OXBRIN_STARTUP_PROBE")) return;
  new TProbe(window);
}
