// The guard around every event handler.
//
// RunGuarded runs a handler body and catches whatever it throws: the text of
// the exception is shown through IUserInterface::ShowError (a modal error
// message) and the window stays usable. EAbort is silent, as it cancels an
// operation on purpose. Nothing ever leaves RunGuarded, so no exception
// crosses the Qt event loop.
//
// Guarded(body) wraps a body into a callable for QObject::connect:
//   connect(btSave, &QPushButton::clicked, this, Guarded([this] { btSaveClick(btSave); }));
//
// TOxbrinApplication is the program's QApplication: its notify() applies the
// same guard to any event handler that was not wrapped.
//
// Window thread only.
#pragma once

#include <QApplication>
#include <exception>
#include <string>
#include <utility>

// The text shown for an exception that left a handler.
std::string ErrorText(const std::exception& e);

// Shows (and logs) the error held by error, unless it is an EAbort. Never
// raises. Returns false, the result of a body that raised.
bool ReportHandlerError(std::exception_ptr error) noexcept;

// Runs body; any exception is shown and swallowed. Returns false when the
// body raised.
template <class F>
bool RunGuarded(F&& body) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    return ReportHandlerError(std::current_exception());
  }
}

template <class F>
auto Guarded(F body) {
  return [body = std::move(body)]() { RunGuarded(body); };
}

class TOxbrinApplication : public QApplication {
 public:
  TOxbrinApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};
