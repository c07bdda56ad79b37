// SIGTERM and SIGINT close the window as its close button does.
//
// CatchTerminationSignalsForWindow: the first call of main, before any thread
// or library starts; from then on the signals are taken on a thread of their
// own (platform/TerminationSignals.h) and passed to the window registered
// below.
// TTerminationClose: while it lives, each signal posts a close() to window
// on the window thread (never run in signal context, never blocking the
// signal thread). A signal that came before it was made closes the window
// as soon as the event loop runs. Make and drop it on the window thread;
// drop it before the window.
#pragma once

class QWidget;

void CatchTerminationSignalsForWindow();

class TTerminationClose {
 public:
  explicit TTerminationClose(QWidget* window);
  ~TTerminationClose();
  TTerminationClose(const TTerminationClose&) = delete;
  TTerminationClose& operator=(const TTerminationClose&) = delete;
};
