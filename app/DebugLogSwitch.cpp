// cbDebuglogChange: the live switch of the running service's extra logging.
#include "app/DebugLogSwitch.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <charconv>

#include "app/HandlerGuard.h"
#include "app/TextUtil.h"
#include "app/http/HttpGetModule.h"
#include "app/mainGUI.h"
#include "platform/Exception.h"
#include "platform/ProgramFolder.h"
#include "platform/SharedLibrary.h"

namespace {

constexpr int kTimeoutSeconds = 3;  // connection and response, each

std::string Reason(int result, const char* library_text) {
  switch (result) {
    case kHttpGetConnection:
      return "не удалось подключиться";
    case kHttpGetConnectionTimeout:
      return "истекло время подключения";
    case kHttpGetRead:
      return "нет ответа";
    case kHttpGetWrite:
      return "не удалось отправить запрос";
    default:
      return library_text;
  }
}

// Lets the wheel reach a combo only while it has the focus: a turn over it
// on the way elsewhere must neither change the choice nor send a request.
class TWheelOnlyWithFocus : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->hasFocus()) return false;
    event->ignore();  // the parent may scroll instead
    return true;
  }
};

// The HTTP client module beside the executable, loaded on the first request
// and kept for the rest of the process (window thread only).
THttpGetFn HttpGet() {
  static THttpGetFn get = nullptr;
  if (get) return get;
  const std::string exe = platform::ExecutablePath();
  const std::string file = exe.substr(0, exe.find_last_of("/\\") + 1) + OXBRIN_HTTP_MODULE;
  std::string error;
  void* module = platform::LoadSharedLibrary(file, &error);
  void* symbol = module ? platform::FindSymbol(module, kHttpGetSymbol, &error) : nullptr;
  if (!symbol) {
    if (module) platform::FreeSharedLibrary(module);
    throw Exception("Не удалось загрузить HTTP-клиент " + file + ": " + error);
  }
  get = reinterpret_cast<THttpGetFn>(symbol);
  return get;
}

}  // namespace

std::string DebugLogUrl(const std::string& address, const std::string& port_text, bool enable) {
  int port = 0;
  auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || ec != std::errc() || p != port_text.data() + port_text.size()) {
    throw Exception("'" + port_text + "' is not a valid integer value");
  }
  if (port < 1 || port > 65535) throw Exception("Недопустимый порт " + port_text);
  const std::string host = address == "0.0.0.0" ? "127.0.0.1" : address;
  return "http://" + host + (port == 80 ? "" : ":" + std::to_string(port)) +
         "/DebugLog?Enable=" + (enable ? "true" : "false");
}

void TmainForm::cbDebuglogChange(QObject* /*Sender*/) {
  const int item = cbDebuglog->findText(cbDebuglog->currentText(), Qt::MatchExactly);
  cbDebuglog->setCurrentIndex(item < 0 ? 0 : item);
  cbDebuglog->clearFocus();
  if (FromQ(lServiceStatus->text()) != "SERVICE_RUNNING") return;

  const std::string url = DebugLogUrl(FromQ(eServerAddress->text()), FromQ(eServerPort->text()),
                                      cbDebuglog->currentIndex() == 1);
  const THttpGetFn get = HttpGet();
  const auto path_at = url.find('/', std::string("http://").size());
  char library_text[256] = {};
  const int result = get(url.substr(0, path_at).c_str(), url.substr(path_at).c_str(),
                         kTimeoutSeconds, library_text, sizeof library_text);
  if (result != kHttpGetDone) {
    throw Exception("Не удалось отправить запрос " + url + ": " + Reason(result, library_text));
  }
}

void TmainForm::ConnectDebugLog() {
  // The wheel neither gives the combo the focus nor turns it without it.
  cbDebuglog->setFocusPolicy(Qt::StrongFocus);
  cbDebuglog->installEventFilter(new TWheelOnlyWithFocus(cbDebuglog));
  // A choice from the list, or text the user types; not the index that
  // LoadSettings sets.
  connect(cbDebuglog, &QComboBox::activated, this,
          Guarded([this] { cbDebuglogChange(cbDebuglog); }));
  connect(cbDebuglog->lineEdit(), &QLineEdit::textEdited, this,
          Guarded([this] { cbDebuglogChange(cbDebuglog); }));
}
