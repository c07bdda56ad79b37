// TEventHook: runs a callback for every event of one object, as an event
// filter, so plain Qt widgets can serve events they have no signal for
// (a label's click, the mouse entering or leaving it, an edit's key press).
//
// The hook is a child of the watched object and dies with it. The callback
// returns true to consume the event. Window thread only.
#pragma once

#include <QEvent>
#include <QObject>
#include <functional>

class TEventHook : public QObject {
 public:
  using Callback = std::function<bool(QObject* watched, QEvent* event)>;

  // Installs a new hook on watched; the hook is owned by watched.
  static TEventHook* Install(QObject* watched, Callback callback);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TEventHook(QObject* watched, Callback callback);
  Callback callback_;
};
