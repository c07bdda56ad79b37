/*
 * Install makes the hook a child of the watched object and registers it as its filter; eventFilter
 * runs the callback under RunGuarded, so a throw leaves the event unconsumed.
 */
#include "app/EventHook.h"

#include <utility>

#include "app/HandlerGuard.h"

TEventHook::TEventHook(QObject* watched, Callback callback)
    : QObject(watched), callback_(std::move(callback)) {}

TEventHook* TEventHook::Install(QObject* watched, Callback callback) {
  auto* hook = new TEventHook(watched, std::move(callback));
  watched->installEventFilter(hook);
  return hook;
}

bool TEventHook::eventFilter(QObject* watched, QEvent* event) {
  bool consumed = false;
  RunGuarded([&] { consumed = callback_(watched, event); });
  return consumed;
}
