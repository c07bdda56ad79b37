// Start-up, layout states, navigation and the handler guard of the main
// window.
#include <link.h>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "AppTestSupport.h"
#include "app/HandlerGuard.h"
#include "app/WindowFont.h"
#include "autoconfig/Guid.h"
#include "platform/Exception.h"

namespace {

std::vector<QLineEdit*> AllEdits(TmainForm& f) {
  return {f.eServerAddress,
          f.eServerPort,
          f.eServerGUID,
          f.eGlobalAddress,
          f.eGlobalPort,
          f.eServiceName,
          f.eServiceDisplayName,
          f.eServiceDescription,
          f.eAgentAddress,
          f.eAgentPort,
          f.ePathDB,
          f.eProtocolBD,
          f.eServerDB,
          f.ePortBD,
          f.eCharacterBD,
          f.ePageSizeBD,
          f.eUserNameBD,
          f.ePswBD,
          f.eVendorLibx32,
          f.eVendorLibx64};
}

// Whether a shared library whose file name contains part is loaded into this
// process.
bool Loaded(const char* part) {
  std::pair<const char*, bool> query{part, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* q = static_cast<std::pair<const char*, bool>*>(data);
        if (info->dlpi_name && std::strstr(info->dlpi_name, q->first)) q->second = true;
        return 0;
      },
      &query);
  return query.second;
}

bool Marked(QLabel* l) { return l->font().bold() && l->font().underline(); }
bool Regular(QLabel* l) { return !l->font().bold() && !l->font().underline(); }

void TypeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

}  // namespace

// Without Oxbrin.ini the window opens with empty fields, the tunnel mode, the
// extra logging off, and says nothing; the file is not created.
TEST_F(TWindowTest, StartsWithoutSettingsFile) {
  TmainForm& f = Create();
  EXPECT_EQ(mainForm, &f);
  EXPECT_FALSE(f.UnattendedRunDone());
  for (QLineEdit* e : AllEdits(f)) EXPECT_EQ(e->text(), "") << e->objectName().toStdString();
  EXPECT_TRUE(f.rbUseSSH->isChecked());
  EXPECT_FALSE(f.rbUseLocal->isChecked());
  EXPECT_EQ(f.cbDebuglog->currentIndex(), 0);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  EXPECT_FALSE(f.CorvenaDBConnect);
}

// The states the window shows at start, after FormCreate.
TEST_F(TWindowTest, StartUpStates) {
  WriteIni("[HTTPServer]\nServerAddr=10.0.0.5\n");
  TmainForm& f = Create();
  EXPECT_EQ(f.eServerAddress->text(), "10.0.0.5");

  EXPECT_EQ(f.windowTitle(), "Oxbrin GUI");
  EXPECT_EQ(f.size(), QSize(718, 530));
  EXPECT_EQ(f.minimumSize(), f.maximumSize());

  // Page tabs hidden, page 0 shown and its label marked.
  EXPECT_TRUE(f.pc->tabBar()->isHidden());
  EXPECT_EQ(f.pc->currentWidget(), f.tabServerOptions);
  EXPECT_TRUE(Marked(f.lServerOptions));
  EXPECT_TRUE(Regular(f.lCorvenaAgent));
  EXPECT_TRUE(Regular(f.lFireBirdConnect));

  // Hidden controls: page 3's label and the 64-bit library row.
  EXPECT_TRUE(f.lLocalStorage->isHidden());
  EXPECT_TRUE(f.pVendorLibx64->isHidden());
  EXPECT_FALSE(f.pVendorLibx32->isHidden());
  EXPECT_FALSE(f.lServerOptions->isHidden());

  // Own-address fields disabled in the tunnel mode.
  for (QWidget* w : std::initializer_list<QWidget*>{f.lGlobalAddress, f.eGlobalAddress,
                                                    f.lGlobalPort, f.eGlobalPort}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  }
  EXPECT_EQ(f.ePswBD->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f.cbDebuglog->count(), 2);
  EXPECT_EQ(f.cbDebuglog->itemText(0), "Выключен");
  EXPECT_EQ(f.cbDebuglog->itemText(1), "Включен");

  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::mouseClick(f.lFireBirdConnect, Qt::LeftButton);
  EXPECT_TRUE(f.eVendorLibx32->isVisible());
  EXPECT_FALSE(f.eVendorLibx64->isVisible());
}

// In the Tahoma-metric face every caption fits the width its column gives
// it, so no label is widened, and every button caption fits its button; the
// bold of a marked label and of the service state is the real bold face.
TEST_F(TWindowTest, CaptionsFitTheirWidthsInTheWindowFace) {
  if (!QFileInfo::exists(kTahomaMetricFontFolder + "/tahoma.ttf") ||
      !QFileInfo::exists(kTahomaMetricFontFolder + "/tahomabd.ttf")) {
    GTEST_SKIP() << "fonts-wine is not installed";
  }
  TmainForm& f = Create();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  EXPECT_EQ(QFontInfo(f.font()).family(), "Tahoma");

  // Each caption column and its width. In Tahoma 8 pt itself two captions
  // of the indented column, "GUID сервера (для SSH)" and "Внешний адрес
  // сервера", are 122 px wide: that column alone may grow by those 2 px
  // (and the 1 px margin of a label).
  struct Column {
    std::vector<QLabel*> labels;
    int width;
    int slack;
  } columns[] = {
      {{f.lServerAddress, f.lServerPort, f.lDebuglog, f.lAgentAddress, f.lAgentPort, f.lPathDB,
        f.lProtocolBD, f.lServerDB, f.lPortBD, f.lCharacterBD, f.lPageSizeBD, f.lUserNameBD,
        f.lPswBD, f.lVendorLibx32, f.lVendorLibx64, f.Label1, f.Label2},
       160,
       0},
      {{f.lServiceName, f.lServiceDisplayName, f.lServiceDescription}, 100, 0},
      {{f.lServerGUID, f.lGlobalAddress, f.lGlobalPort}, 120, 3},
  };
  for (const auto& [labels, width, slack] : columns) {
    for (QLabel* l : labels) {
      EXPECT_GE(l->width(), width) << l->objectName().toStdString();
      EXPECT_LE(l->width(), width + slack) << l->objectName().toStdString();
      EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width())
          << l->objectName().toStdString();
    }
  }
  for (QLabel* l : {f.lServerOptions, f.lCorvenaAgent, f.lFireBirdConnect, f.lLocalStorage}) {
    QFont marked = l->font();
    marked.setBold(true);
    marked.setUnderline(true);
    EXPECT_LE(QFontMetrics(marked).horizontalAdvance(l->text()), l->width())
        << l->objectName().toStdString();
  }
  for (QPushButton* b : std::initializer_list<QPushButton*>{
           f.btSave, f.btSilentStart, f.btInstallService, f.btDelService, f.btRunSerevice,
           f.btStopService, f.btRestartService, f.LS2DB, f.DB2LS}) {
    EXPECT_LE(b->sizeHint().width(), b->width()) << b->objectName().toStdString();
  }

  QFont bold = f.lServerOptions->font();
  ASSERT_TRUE(bold.bold());
  EXPECT_EQ(QRawFont::fromFont(bold).styleName(), "Bold");
  EXPECT_EQ(QRawFont::fromFont(f.lServiceStatus->font()).styleName(), "Bold");
  EXPECT_EQ(QRawFont::fromFont(f.lCorvenaAgent->font()).styleName(), "Regular");
}

// Every control member carries its own name, so names used by other code and
// by tests find the right control.
TEST_F(TWindowTest, ControlsAreNamedAfterTheirMembers) {
  TmainForm& f = Create();
  const std::pair<const char*, QObject*> controls[] = {
      {"btSave", f.btSave},
      {"btSilentStart", f.btSilentStart},
      {"btSetDefOptions", f.btSetDefOptions},
      {"pNavigation", f.pNavigation},
      {"lServerOptions", f.lServerOptions},
      {"lLocalStorage", f.lLocalStorage},
      {"pc", f.pc},
      {"tabLocalStorage", f.tabLocalStorage},
      {"eServerAddress", f.eServerAddress},
      {"cbDebuglog", f.cbDebuglog},
      {"GroupBox2", f.GroupBox2},
      {"rbUseLocal", f.rbUseLocal},
      {"eGlobalPort", f.eGlobalPort},
      {"btServiceDescription", f.btServiceDescription},
      {"lServiceStatus", f.lServiceStatus},
      {"btRunSerevice", f.btRunSerevice},
      {"eAgentPort", f.eAgentPort},
      {"btPathDB", f.btPathDB},
      {"ePswBD", f.ePswBD},
      {"pVendorLibx32", f.pVendorLibx32},
      {"pVendorLibx64", f.pVendorLibx64},
      {"eVendorLibx64", f.eVendorLibx64},
      {"Memo1", f.Memo1},
      {"DB2LS", f.DB2LS},
  };
  for (const auto& [name, control] : controls) {
    ASSERT_NE(control, nullptr) << name;
    EXPECT_EQ(f.findChild<QObject*>(name), control) << name;
  }
}

// The digit-only edits take digit keys only; the other edits take any text.
TEST_F(TWindowTest, DigitOnlyEdits) {
  TmainForm& f = Create();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  const std::vector<QLineEdit*> digits = {f.eServerPort, f.eGlobalPort, f.eAgentPort, f.ePortBD,
                                          f.ePageSizeBD};
  for (QLineEdit* e : AllEdits(f)) {
    e->setEnabled(true);
    e->clear();
    TypeText(e, "8a0-8 Я0");
    bool digit_only = std::find(digits.begin(), digits.end(), e) != digits.end();
    EXPECT_EQ(e->text(), digit_only ? "8080" : "8a0-8 Я0") << e->objectName().toStdString();
  }
  // Text put in by the program is not checked.
  f.eServerPort->setText("80x");
  EXPECT_EQ(f.eServerPort->text(), "80x");
}

// A navigation label opens its page and is the only one marked; clicking the
// label of the page already shown changes nothing.
TEST_F(TWindowTest, NavigationLabelsOpenTheirPages) {
  TmainForm& f = Create();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  const std::pair<QLabel*, QWidget*> nav[] = {{f.lCorvenaAgent, f.tabCorvenaAgent},
                                              {f.lFireBirdConnect, f.tabFireBirdConnect},
                                              {f.lFireBirdConnect, f.tabFireBirdConnect},
                                              {f.lServerOptions, f.tabServerOptions}};
  for (const auto& [label, page] : nav) {
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(f.pc->currentWidget(), page) << label->objectName().toStdString();
    for (QLabel* l : {f.lServerOptions, f.lCorvenaAgent, f.lFireBirdConnect, f.lLocalStorage}) {
      EXPECT_EQ(Marked(l), l == label) << l->objectName().toStdString();
      if (l != label) {
        EXPECT_TRUE(Regular(l));
      }
    }
  }
  // A right click is no click.
  QTest::mouseClick(f.lCorvenaAgent, Qt::RightButton);
  EXPECT_EQ(f.pc->currentWidget(), f.tabServerOptions);
}

// Ctrl+Tab turns the pages from the keyboard, the tab bar being hidden: each
// page, the one without a label too, comes up with the focus on its first
// edit, which takes what is typed next, on its first show as on later ones.
TEST_F(TWindowTest, CtrlTabTurnsThePagesWithTheFocusOnTheFirstEdit) {
  TmainForm& f = Create();
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  f.eServerAddress->setFocus();
  // Found by name once shown: reaching a member would make its page first.
  const std::pair<int, const char*> turns[] = {{1, "eAgentAddress"}, {2, "ePathDB"},
                                               {3, "eDBPhoto"},      {0, "eServerAddress"},
                                               {1, "eAgentAddress"}, {2, "ePathDB"}};
  for (const auto& [page, edit] : turns) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(f.pc->currentIndex(), page) << edit;
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << edit;
    EXPECT_EQ(focus->objectName().toStdString(), edit);
    TypeText(focus, "7");
    auto* e = f.findChild<QLineEdit*>(edit);
    ASSERT_NE(e, nullptr) << edit;
    EXPECT_TRUE(e->text().endsWith("7")) << edit;
  }
}

// Tab and Shift+Tab walk one ring of controls in opposite directions: the
// top bar's buttons and the shown page's controls, a page made on its first
// show as well as page 0. The hidden tab bar takes no part in it.
TEST_F(TWindowTest, TabWalksTheTopBarAndTheShownPage) {
  TmainForm& f = Create();
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  auto ring = [&f](Qt::Key key) {
    f.btSave->setFocus();
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(QApplication::focusWidget(), key);
      names.push_back(QApplication::focusWidget()->objectName().toStdString());
      if (names.back() == "btSave") break;
    }
    return names;
  };
  const std::pair<QLabel*, const char*> pages[] = {{f.lServerOptions, "eServerAddress"},
                                                   {f.lFireBirdConnect, "ePathDB"}};
  for (const auto& [label, first] : pages) {
    QTest::mouseClick(label, Qt::LeftButton);
    std::vector<std::string> forward = ring(Qt::Key_Tab);
    std::vector<std::string> backward = ring(Qt::Key_Backtab);
    ASSERT_GE(forward.size(), 4u) << first;
    EXPECT_EQ(forward[0], "btSilentStart");
    EXPECT_EQ(forward[1], "btSetDefOptions");
    EXPECT_EQ(forward[2], first);
    EXPECT_EQ(forward.back(), "btSave") << first;
    // The same ring the other way round.
    std::vector<std::string> reversed(backward.rbegin() + 1, backward.rend());
    reversed.push_back("btSave");
    EXPECT_EQ(forward, reversed) << first;
  }
}

// Pages 1-3 are made only when first shown or first reached: the settings
// of a hidden page load and save through the texts kept for its edits, and a
// page made on its first show shows its controls at once, with those texts.
TEST_F(TWindowTest, HiddenPagesAreMadeWhenFirstShown) {
  WriteIni("[StdAgent]\nHost=agent.example\n[DBConnection]\nServer=db.example\n");
  TmainForm& f = Create();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  auto made = [&f](const char* name) { return f.findChild<QWidget*>(name) != nullptr; };
  EXPECT_TRUE(made("eServerAddress"));
  for (const char* name : {"eAgentAddress", "ePathDB", "pVendorLibx64", "Memo1", "DB2LS"}) {
    EXPECT_FALSE(made(name)) << name;
  }

  // Saving a window whose hidden pages were never made keeps their values.
  f.eServerAddress->setText("10.1.1.1");
  f.SaveSettings();
  EXPECT_EQ(IniValue("StdAgent", "Host"), "agent.example");
  EXPECT_EQ(IniValue("DBConnection", "Server"), "db.example");
  EXPECT_FALSE(made("eAgentAddress"));
  // Loading again replaces the kept texts.
  WriteIni("[StdAgent]\nHost=other.example\n");
  f.LoadSettings();
  EXPECT_FALSE(made("eAgentAddress"));

  QTest::mouseClick(f.lCorvenaAgent, Qt::LeftButton);
  QLineEdit* agent = f.findChild<QLineEdit*>("eAgentAddress");
  ASSERT_NE(agent, nullptr);
  EXPECT_TRUE(agent->isVisible());
  EXPECT_EQ(agent->text(), "other.example");
  EXPECT_FALSE(made("ePathDB"));

  // A page switched to by other means than its label is made as well, and
  // the 64-bit library row stays hidden.
  f.pc->setCurrentIndex(2);
  QLineEdit* server = f.findChild<QLineEdit*>("eServerDB");
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(server->isVisible());
  EXPECT_EQ(server->text(), "");
  EXPECT_TRUE(f.findChild<QWidget*>("pVendorLibx32")->isVisible());
  EXPECT_FALSE(f.findChild<QWidget*>("pVendorLibx64")->isVisible());
  EXPECT_FALSE(made("Memo1"));

  // Reaching a control of a hidden page through its member makes the page.
  EXPECT_EQ(f.Memo1->toPlainText(), "");
  EXPECT_TRUE(made("Memo1"));
  EXPECT_FALSE(f.Memo1->isVisible());
}

// OpenSSL's libcrypto is loaded by the first digest or GUID, not by the
// window's start (CTest runs each test in a process of its own).
TEST_F(TWindowTest, StartLoadsNoCryptoLibrary) {
  TmainForm& f = Create();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  EXPECT_FALSE(Loaded("libcrypto"));
  EXPECT_EQ(NewGuidText().size(), 36u);
  EXPECT_TRUE(Loaded("libcrypto"));
}

// The mouse over a navigation label paints it green; leaving restores the
// window-text colour.
TEST_F(TWindowTest, NavigationLabelsLightUpUnderTheMouse) {
  TmainForm& f = Create();
  const QColor normal = QApplication::palette().color(QPalette::WindowText);
  ASSERT_NE(normal, QColor(0, 128, 0));
  for (QLabel* l : {f.lServerOptions, f.lCorvenaAgent, f.lFireBirdConnect}) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(l, &enter);
    EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(l, &leave);
    EXPECT_EQ(l->palette().color(QPalette::WindowText), normal);
  }
}

// The guard shows the text of whatever a handler throws, stays silent for
// EAbort, and lets nothing escape.
TEST(HandlerGuard, ShowsTheErrorTextAndSwallowsIt) {
  OXBRIN_DECLARE_EXCEPTION(ETestError, Exception);
  struct Case {
    std::function<void()> body;
    std::vector<std::string> shown;
    bool ok;
  } cases[] = {
      {[] {}, {}, true},
      {[] { throw ETestError("Нет файла"); }, {"Нет файла"}, false},
      {[] { throw std::runtime_error("plain error"); }, {"plain error"}, false},
      {[] { throw EAbort("cancelled"); }, {}, false},
      {[] { throw 42; }, {"Unknown error"}, false},
  };
  for (auto& c : cases) {
    TRecordingUserInterface ui;
    TScopedUserInterface scoped(&ui);
    EXPECT_EQ(RunGuarded(c.body), c.ok);
    EXPECT_EQ(ui.errors, c.shown);
    EXPECT_TRUE(ui.messages.empty());
  }
}

// An exception raised by an event handler that nobody wrapped is caught by
// the application object and shown; the event loop goes on.
TEST(HandlerGuard, ApplicationCatchesUnwrappedHandlers) {
  struct TThrowing : QObject {
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
      return QObject::event(e);
    }
  } target;
  TRecordingUserInterface ui;
  TScopedUserInterface scoped(&ui);
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_EQ(ui.errors, std::vector<std::string>{"handler failed"});
}

// A save that fails at the file shows the error through the guard; the
// window stays usable and the next save, once the file can be written, works.
TEST_F(TWindowTest, FailingHandlerLeavesTheWindowUsable) {
  const std::string folder = dir_ / "not yet";  // the file cannot be created there
  platform::SetProgramFolder(folder);
  TmainForm& f = Create();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.eServerGUID->setText("guid");
  f.btSave->click();
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0], "Unable to write to " + folder + "/Oxbrin.ini");
  EXPECT_TRUE(ui_.messages.empty());  // no closing message

  QTest::mouseClick(f.lCorvenaAgent, Qt::LeftButton);
  EXPECT_EQ(f.pc->currentWidget(), f.tabCorvenaAgent);
  std::filesystem::create_directory(folder);
  f.btSave->click();
  EXPECT_EQ(ui_.errors.size(), 1u);
  // Saved; the file names no database, so nothing is published.
  EXPECT_EQ(ui_.messages,
            std::vector<std::string>{"Нет подключения к базе данных! Текст ошибки: "});
  EXPECT_EQ(platform::TProfileFile(folder + "/Oxbrin.ini").Read("HTTPServer", "GUID"), "guid");
}

// Destroying the window clears the database flag and the process-wide
// reference.
TEST_F(TWindowTest, DestroyClearsTheFlagAndReference) {
  TmainForm& f = Create();
  f.CorvenaDBConnect = true;
  f.FormDestroy(nullptr);
  EXPECT_FALSE(f.CorvenaDBConnect);
  form_.reset();
  EXPECT_EQ(mainForm, nullptr);
}
