#include "app/HandlerGuard.h"

#include "app/UserMessage.h"
#include "log/LogUnitEx.h"
#include "platform/Exception.h"

std::string ErrorText(const std::exception& e) {
  std::string text = e.what();
  return text.empty() ? ExceptionClassName(e) : text;
}

namespace {

void ShowErrorSafely(const std::string& text) {
  try {
    UserInterface().ShowError(text);
  } catch (...) {
    // The error display itself failed; nothing is left to tell the user with.
  }
}

}  // namespace

bool RunGuarded(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& e) {
    LogException(e);
    ShowErrorSafely(ErrorText(e));
  } catch (...) {
    ShowErrorSafely("Unknown error");
  }
  return false;
}

bool TOxbrinApplication::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  RunGuarded([&] { result = QApplication::notify(receiver, event); });
  return result;
}
