// cbDebuglogChange: the live switch of the running service's extra logging.
#include "app/DebugLogSwitch.h"

#include <httplib.h>

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <charconv>

#include "app/HandlerGuard.h"
#include "app/TextUtil.h"
#include "app/mainGUI.h"
#include "platform/Exception.h"

namespace {

constexpr int kTimeoutSeconds = 3;  // connection and response, each

std::string Reason(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return "не удалось подключиться";
    case httplib::Error::ConnectionTimeout:
      return "истекло время подключения";
    case httplib::Error::Read:
      return "нет ответа";
    case httplib::Error::Write:
      return "не удалось отправить запрос";
    default:
      return httplib::to_string(error);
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
  const auto path_at = url.find('/', std::string("http://").size());
  httplib::Client client(url.substr(0, path_at));
  client.set_connection_timeout(kTimeoutSeconds, 0);
  client.set_read_timeout(kTimeoutSeconds, 0);
  auto result = client.Get(url.substr(path_at));
  if (!result) {
    throw Exception("Не удалось отправить запрос " + url + ": " + Reason(result.error()));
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
