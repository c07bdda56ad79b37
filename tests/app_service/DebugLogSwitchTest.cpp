// The debug-log switch: the request's wire form, when it is sent, and what
// the user sees when nobody answers. A small HTTP server of the test's own
// records what arrives (the real agent's side is covered with the service
// commands).
#include <httplib.h>
#include <link.h>

#include <cstring>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <mutex>
#include <thread>

#include "app/DebugLogSwitch.h"
#include "app_service/ServiceWindowSupport.h"

namespace {

TEST(DebugLogUrl, WireForm) {
  const struct {
    const char* address;
    const char* port;
    bool enable;
    const char* url;
  } cases[] = {
      {"0.0.0.0", "8083", true, "http://127.0.0.1:8083/DebugLog?Enable=true"},
      {"127.0.0.1", "83", true, "http://127.0.0.1:83/DebugLog?Enable=true"},
      {"192.168.1.5", "80", false, "http://192.168.1.5/DebugLog?Enable=false"},
      {"agent.local", "8080", false, "http://agent.local:8080/DebugLog?Enable=false"},
  };
  for (const auto& c : cases) EXPECT_EQ(DebugLogUrl(c.address, c.port, c.enable), c.url);
  for (const char* bad : {"", "abc", "80x", "-1", "0", "70000"}) {
    EXPECT_THROW(DebugLogUrl("127.0.0.1", bad, true), Exception) << bad;
  }
}

// Records the targets of the requests it receives.
class TRecordingServer {
 public:
  TRecordingServer() {
    server_.Get("/DebugLog", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      targets_.push_back(req.target);
      res.set_content("ok", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~TRecordingServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> targets() {
    std::lock_guard lock(mu_);
    return targets_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> targets_;
};

class DebugLogSwitch : public TServiceWindowTest {
 protected:
  void SetUp() override {
    TServiceWindowTest::SetUp();
    // The worker must not repaint the label these tests set by hand.
    SetStatusWorkerInterval(std::chrono::hours(1));
  }
  TmainForm& Window(int port, const std::string& address = "0.0.0.0") {
    TmainForm& f = Create();
    f.eServerAddress->setText(ToQ(address));
    f.eServerPort->setText(QString::number(port));
    return f;
  }
  void Choose(TmainForm& f, int index) {
    f.cbDebuglog->setCurrentIndex(index);
    emit f.cbDebuglog->activated(index);
  }
  TRecordingServer server_;
};

// Whether the HTTP client module is loaded into this process.
bool HttpModuleLoaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, OXBRIN_HTTP_MODULE))
          *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

// CTest runs every test in a process of its own, so the window starts here
// without the HTTP client, and only the first request loads it.
TEST_F(DebugLogSwitch, SendsOnlyWhileTheLabelReadsRunning) {
  TmainForm& f = Window(server_.port());
  for (const char* state :
       {"SERVICE_STOPPED", "ERROR OpenService", "SERVICE_START_PENDING", "SERVICE_RUNNING "}) {
    f.ShowServiceStatus(state);
    Choose(f, 1);
    EXPECT_EQ(f.cbDebuglog->currentIndex(), 1) << "the choice stays";
  }
  EXPECT_TRUE(server_.targets().empty());
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_FALSE(HttpModuleLoaded());

  f.ShowServiceStatus("SERVICE_RUNNING");
  Choose(f, 1);
  EXPECT_TRUE(HttpModuleLoaded());
  Choose(f, 0);
  EXPECT_EQ(server_.targets(),
            (std::vector<std::string>{"/DebugLog?Enable=true", "/DebugLog?Enable=false"}));
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_FALSE(f.cbDebuglog->hasFocus());
}

TEST_F(DebugLogSwitch, TypedTextThatIsNoItemSelectsOff) {
  TmainForm& f = Window(server_.port(), "127.0.0.1");
  f.ShowServiceStatus("SERVICE_RUNNING");
  f.cbDebuglog->setCurrentIndex(1);
  f.cbDebuglog->lineEdit()->setText("вкл");
  emit f.cbDebuglog->lineEdit()->textEdited("вкл");
  EXPECT_EQ(f.cbDebuglog->currentIndex(), 0);
  EXPECT_EQ(FromQ(f.cbDebuglog->currentText()), "Выключен");
  EXPECT_EQ(server_.targets(), std::vector<std::string>{"/DebugLog?Enable=false"});
}

TEST_F(DebugLogSwitch, NoAgentListeningShowsAnErrorAndKeepsTheChoice) {
  TmainForm& f = Window(FreeLoopbackPort());
  f.ShowServiceStatus("SERVICE_RUNNING");
  Choose(f, 1);
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_NE(ui_.errors[0].find("/DebugLog?Enable=true"), std::string::npos) << ui_.errors[0];
  EXPECT_EQ(f.cbDebuglog->currentIndex(), 1);

  f.eServerPort->setText("abc");
  Choose(f, 0);
  ASSERT_EQ(ui_.errors.size(), 2u);
  EXPECT_NE(ui_.errors[1].find("'abc' is not a valid integer value"), std::string::npos)
      << ui_.errors[1];
  EXPECT_EQ(f.cbDebuglog->currentIndex(), 0);
}

// One notch of the mouse wheel over the combo, as the window system sends it.
void WheelNotch(QWidget* w, int delta) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
}

// On the shown, active window: after a choice the combo has given up its
// focus, and the wheel turned over it changes nothing and sends nothing
// until the user gives it the focus again.
TEST_F(DebugLogSwitch, TheWheelChangesTheChoiceOnlyWhileTheComboHasFocus) {
  TmainForm& f = Window(server_.port());
  f.ShowServiceStatus("SERVICE_RUNNING");
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  ASSERT_TRUE(f.cbDebuglog->isVisible());
  f.cbDebuglog->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(PumpUntil([&] { return f.cbDebuglog->hasFocus(); }));

  Choose(f, 1);
  EXPECT_FALSE(f.cbDebuglog->hasFocus());
  WheelNotch(f.cbDebuglog, -120);
  WheelNotch(f.cbDebuglog, 120);
  WheelNotch(f.cbDebuglog, 120);
  EXPECT_EQ(f.cbDebuglog->currentIndex(), 1);
  EXPECT_FALSE(f.cbDebuglog->hasFocus()) << "the wheel does not take the focus";
  EXPECT_EQ(server_.targets(), std::vector<std::string>{"/DebugLog?Enable=true"});

  f.cbDebuglog->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(PumpUntil([&] { return f.cbDebuglog->hasFocus(); }));
  WheelNotch(f.cbDebuglog, 120);
  EXPECT_EQ(f.cbDebuglog->currentIndex(), 0);
  EXPECT_EQ(server_.targets(),
            (std::vector<std::string>{"/DebugLog?Enable=true", "/DebugLog?Enable=false"}));
}

}  // namespace
