#include "app/HandlerGuard.h"

#include "app/UserMessage.h"
#include "log/LogUnitEx.h"
#include "platform/Exception.h"

std::string ErrorText(const std::exception& e) {
  std::string text = e.what();
  return text.empty() ? ExceptionClassName(e) : text;
}

namespace {

void ShowErrorSafely(const std::string& text) noexcept {
  try {
    UserInterface().ShowError(text);
  } catch (...) {
    // The error display itself failed; nothing is left to tell the user with.
  }
}

}  // namespace

bool ReportHandlerError(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    LogException(e);
    try {
      ShowErrorSafely(ErrorText(e));
    } catch (...) {
      // ErrorText could not build the text (out of memory): nothing to show.
    }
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
