// Oxbrin.ini <-> the window: loading, saving, the mode rules, the file's
// encoding, and the three file pickers.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "AppTestSupport.h"
#include "platform/Utf16.h"

namespace {

// The edit held by member M, whether on page 0 or on a page made later.
template <auto M>
QLineEdit* Edit(TmainForm& f) {
  return f.*M;
}

struct TKey {
  const char* section;
  const char* key;
  QLineEdit* (*edit)(TmainForm&);
};

// Every text key with its control, in the order the file lists them.
const TKey kTextKeys[] = {
    {"HTTPServer", "ServerAddr", &Edit<&TmainForm::eServerAddress>},
    {"HTTPServer", "ServerPort", &Edit<&TmainForm::eServerPort>},
    {"HTTPServer", "GUID", &Edit<&TmainForm::eServerGUID>},
    {"StdAgent", "Host", &Edit<&TmainForm::eAgentAddress>},
    {"StdAgent", "Port", &Edit<&TmainForm::eAgentPort>},
    {"DBConnection", "Database", &Edit<&TmainForm::ePathDB>},
    {"DBConnection", "Protocol", &Edit<&TmainForm::eProtocolBD>},
    {"DBConnection", "Server", &Edit<&TmainForm::eServerDB>},
    {"DBConnection", "Port", &Edit<&TmainForm::ePortBD>},
    {"DBConnection", "CharacterSet", &Edit<&TmainForm::eCharacterBD>},
    {"DBConnection", "PageSize", &Edit<&TmainForm::ePageSizeBD>},
    {"DBConnection", "UserName", &Edit<&TmainForm::eUserNameBD>},
    {"DBConnection", "Password", &Edit<&TmainForm::ePswBD>},
    {"DBConnection", "VendorLib32", &Edit<&TmainForm::eVendorLibx32>},
    {"DBConnection", "VendorLib64", &Edit<&TmainForm::eVendorLibx64>},
    {"Service", "ServiceName", &Edit<&TmainForm::eServiceName>},
    {"Service", "ServiceDisplayName", &Edit<&TmainForm::eServiceDisplayName>},
    {"Service", "ServiceDescription", &Edit<&TmainForm::eServiceDescription>},
};

// A distinct value per key, so a key mixed up with another shows.
std::string ValueOf(const TKey& k) { return std::string(k.key) + "-значение"; }

std::string FullIni(const std::string& extra_http = "") {
  std::string s = "; written by hand\n[Foreign]\nKeep=me\n";
  std::string section;
  for (const TKey& k : kTextKeys) {
    if (section != k.section) {
      section = k.section;
      s += "[" + section + "]\n";
      if (section == "HTTPServer") s += extra_http;
      if (section == "Service") s += "UnknownKey=stays\n";
    }
    // Blanks and control characters around values are not part of them.
    s += std::string(k.key) + "=  \t" + ValueOf(k) + "\x01 \n";
  }
  return s;
}

}  // namespace

// Every key lands in its own control, trimmed; saving writes every key back
// from its control, trimmed, and keeps what the program does not know.
TEST_F(TWindowTest, LoadSaveRoundTripOfEveryKey) {
  WriteIni(FullIni("UseCorvenaSSH=1\nDebuglog=1\nOxDifAddr=stored.example\nOxDifPort=9\n"));
  TmainForm& f = Create();
  for (const TKey& k : kTextKeys) {
    EXPECT_EQ(k.edit(f)->text().toStdString(), ValueOf(k)) << k.key;
  }
  EXPECT_EQ(f.cbDebuglog->currentIndex(), 1);
  EXPECT_TRUE(f.rbUseSSH->isChecked());
  EXPECT_EQ(f.eGlobalAddress->text(), "");  // OxDifAddr/OxDifPort are not read
  EXPECT_EQ(f.eGlobalPort->text(), "");

  for (const TKey& k : kTextKeys) {
    k.edit(f)->setText(QString::fromStdString(" \t" + std::string(k.key) + " новое\x02  "));
  }
  f.SaveSettings();
  for (const TKey& k : kTextKeys) {
    EXPECT_EQ(IniValue(k.section, k.key), std::string(k.key) + " новое") << k.key;
  }
  EXPECT_EQ(IniValue("HTTPServer", "UseCorvenaSSH"), "1");
  EXPECT_EQ(IniValue("HTTPServer", "Debuglog"), "1");
  EXPECT_EQ(IniValue("HTTPServer", "OxDifAddr"), "");
  EXPECT_EQ(IniValue("HTTPServer", "OxDifPort"), "");
  EXPECT_EQ(IniValue("Foreign", "Keep"), "me");
  EXPECT_EQ(IniValue("Service", "UnknownKey"), "stays");
  EXPECT_NE(IniBytes().find("; written by hand"), std::string::npos);

  // What was saved loads back unchanged.
  f.LoadSettings();
  for (const TKey& k : kTextKeys) {
    EXPECT_EQ(k.edit(f)->text().toStdString(), std::string(k.key) + " новое") << k.key;
  }
}

// An edit holds at most 32767 characters and cuts a longer value: saving
// writes the cut value whether or not the edit's page was made.
TEST_F(TWindowTest, OverlongValueIsCutAlikeOnEveryPage) {
  const std::string value(40000, '7');
  const std::pair<const char*, const char*> keys[] = {
      {"HTTPServer", "ServerAddr"}, {"StdAgent", "Port"}, {"DBConnection", "Database"}};
  for (bool made : {false, true}) {
    std::string ini;
    for (const auto& [section, key] : keys)
      ini += "[" + std::string(section) + "]\n" + key + "=" + value + "\n";
    WriteIni(ini);
    TmainForm& f = Create();
    if (made) {
      EXPECT_EQ(f.eAgentPort->text().size(), 32767);
      EXPECT_EQ(f.ePathDB->text().size(), 32767);
    }
    f.SaveSettings();
    for (const auto& [section, key] : keys) {
      const std::string saved = IniValue(section, key).value_or("");
      EXPECT_EQ(saved.size(), 32767u) << key << " made " << made;
      EXPECT_EQ(saved.find_first_not_of('7'), std::string::npos) << key;
    }
  }
}

// Saving into a missing file creates it with every key.
TEST_F(TWindowTest, SaveCreatesTheFileWithEveryKey) {
  TmainForm& f = Create();
  f.SaveSettings();
  for (const TKey& k : kTextKeys) EXPECT_EQ(IniValue(k.section, k.key), "") << k.key;
  EXPECT_EQ(IniValue("HTTPServer", "UseCorvenaSSH"), "1");
  EXPECT_EQ(IniValue("HTTPServer", "Debuglog"), "0");
  EXPECT_EQ(IniValue("HTTPServer", "OxDifAddr"), "");
  EXPECT_EQ(IniValue("HTTPServer", "OxDifPort"), "");
}

// The Boolean keys: whole numbers other than 0 are true, other text counts
// as missing (tunnel mode on, extra logging off).
TEST_F(TWindowTest, BooleanKeysOnLoading) {
  struct Case {
    const char* lines;
    bool ssh;
    int debuglog;
  } cases[] = {
      {"", true, 0},
      {"UseCorvenaSSH=0\nDebuglog=0\n", false, 0},
      {"UseCorvenaSSH=1\nDebuglog=2\n", true, 1},
      {"UseCorvenaSSH=true\nDebuglog=yes\n", true, 0},
      {"UseCorvenaSSH=-1\nDebuglog=1\n", true, 1},
      {"UseCorvenaSSH=\nDebuglog=\n", true, 0},
  };
  for (const Case& c : cases) {
    WriteIni(std::string("[HTTPServer]\n") + c.lines);
    TmainForm& f = Create();
    EXPECT_EQ(f.rbUseSSH->isChecked(), c.ssh) << c.lines;
    EXPECT_EQ(f.rbUseLocal->isChecked(), !c.ssh) << c.lines;
    EXPECT_EQ(f.cbDebuglog->currentIndex(), c.debuglog) << c.lines;
  }
}

// A key present with an empty value loads empty, not a default.
TEST_F(TWindowTest, EmptyValueIsNotTheDefault) {
  WriteIni("[DBConnection]\nCharacterSet=\nPort=not a number\n");
  TmainForm& f = Create();
  EXPECT_EQ(f.eCharacterBD->text(), "");
  EXPECT_EQ(f.ePortBD->text(), "not a number");  // values are not validated
}

// A file that switches to the own-address mode runs the mode switch once:
// the own-address fields are enabled and emptied. A file that keeps the
// current mode does not run it.
TEST_F(TWindowTest, LoadingRunsTheModeSwitchOnlyWhenTheModeChanges) {
  TmainForm& f = Create();
  f.eGlobalAddress->setText("shown before");
  f.eGlobalPort->setText("1");

  WriteIni("[HTTPServer]\nUseCorvenaSSH=1\n");
  f.LoadSettings();
  EXPECT_EQ(f.eGlobalAddress->text(), "shown before");
  EXPECT_FALSE(f.eGlobalAddress->isEnabled());

  WriteIni("[HTTPServer]\nUseCorvenaSSH=0\n");
  f.LoadSettings();
  EXPECT_TRUE(f.rbUseLocal->isChecked());
  EXPECT_EQ(f.eGlobalAddress->text(), "");
  EXPECT_EQ(f.eGlobalPort->text(), "");
  for (QWidget* w : std::initializer_list<QWidget*>{f.lGlobalAddress, f.eGlobalAddress,
                                                    f.lGlobalPort, f.eGlobalPort}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }

  f.eGlobalAddress->setText("typed");
  f.LoadSettings();  // still own mode: nothing emptied
  EXPECT_EQ(f.eGlobalAddress->text(), "typed");

  WriteIni("[HTTPServer]\nUseCorvenaSSH=1\n");
  f.LoadSettings();
  EXPECT_EQ(f.eGlobalAddress->text(), "");
  EXPECT_FALSE(f.eGlobalAddress->isEnabled());
  EXPECT_TRUE(ui_.errors.empty());
}

// The user's mode switch: the own-address fields are enabled exactly in own
// mode and emptied on every switch.
TEST_F(TWindowTest, UserSwitchesTheAccessMode) {
  TmainForm& f = Create();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.eGlobalAddress->setText("a");
  f.eGlobalPort->setText("1");
  f.rbUseLocal->click();
  EXPECT_TRUE(f.eGlobalAddress->isEnabled());
  EXPECT_TRUE(f.lGlobalPort->isEnabled());
  EXPECT_EQ(f.eGlobalAddress->text(), "");
  f.eGlobalAddress->setText("b");
  f.eGlobalPort->setText("2");
  f.rbUseLocal->click();  // already selected: no switch
  EXPECT_EQ(f.eGlobalAddress->text(), "b");
  f.rbUseSSH->click();
  EXPECT_FALSE(f.eGlobalAddress->isEnabled());
  EXPECT_FALSE(f.lGlobalAddress->isEnabled());
  EXPECT_EQ(f.eGlobalAddress->text(), "");
  EXPECT_EQ(f.eGlobalPort->text(), "");
}

// OxDifAddr/OxDifPort: empty in the tunnel mode whatever the fields hold; the
// trimmed fields in own mode. Debuglog follows the selected item only.
TEST_F(TWindowTest, SaveRulesOfModeAndDebugLog) {
  TmainForm& f = Create();
  f.eGlobalAddress->setText(" ext.example ");
  f.eGlobalPort->setText("8443 ");
  f.cbDebuglog->setCurrentIndex(1);
  f.SaveSettings();
  EXPECT_EQ(IniValue("HTTPServer", "UseCorvenaSSH"), "1");
  EXPECT_EQ(IniValue("HTTPServer", "OxDifAddr"), "");
  EXPECT_EQ(IniValue("HTTPServer", "OxDifPort"), "");
  EXPECT_EQ(IniValue("HTTPServer", "Debuglog"), "1");

  f.rbUseLocal->setChecked(true);
  f.eGlobalAddress->setText(" ext.example ");
  f.eGlobalPort->setText("8443 ");
  f.cbDebuglog->setEditText("Вкл");  // typed text that is no item
  f.SaveSettings();
  EXPECT_EQ(IniValue("HTTPServer", "UseCorvenaSSH"), "0");
  EXPECT_EQ(IniValue("HTTPServer", "OxDifAddr"), "ext.example");
  EXPECT_EQ(IniValue("HTTPServer", "OxDifPort"), "8443");
  EXPECT_EQ(IniValue("HTTPServer", "Debuglog"), "0");
}

// A UTF-16 file loads (Cyrillic included) and stays UTF-16 after saving.
TEST_F(TWindowTest, Utf16FileStaysUtf16) {
  WriteIni("\xFF\xFE" + platform::Utf8ToUtf16Le("[Service]\r\nServiceDisplayName=Служба склада\r\n"
                                                "[Foreign]\r\nKeep=да\r\n"));
  TmainForm& f = Create();
  EXPECT_EQ(f.eServiceDisplayName->text(), "Служба склада");
  f.eServiceDescription->setText("Описание");
  f.SaveSettings();
  std::string bytes = IniBytes();
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::string text = platform::Utf16LeToUtf8(std::string_view(bytes).substr(2));
  EXPECT_NE(text.find("ServiceDescription=Описание"), std::string::npos) << text;
  EXPECT_NE(text.find("Keep=да"), std::string::npos);
  EXPECT_EQ(IniValue("Service", "ServiceDisplayName"), "Служба склада");
}

// Each browse button offers its file types and puts the chosen path into its
// edit; cancelling changes nothing; nothing is written to the file.
TEST_F(TWindowTest, FilePickers) {
  const std::vector<TFileFilter> db = {{"Файл базы данных (*.FDB)", "*.FDB"},
                                       {"Файл базы данных (*.DB)", "*.DB"}};
  const std::vector<TFileFilter> lib = {{"Библиотека БД (*.dll)", "*.dll"}};
  struct Case {
    TPageControl<QPushButton> TmainForm::*button;
    TPageEdit TmainForm::*edit;
    std::vector<TFileFilter> filters;
  } cases[] = {{&TmainForm::btPathDB, &TmainForm::ePathDB, db},
               {&TmainForm::btVendorLibx32, &TmainForm::eVendorLibx32, lib},
               {&TmainForm::btVendorLibx64, &TmainForm::eVendorLibx64, lib}};
  TmainForm& f = Create();
  for (const Case& c : cases) {
    QLineEdit* edit = f.*c.edit;
    edit->setText("before");
    ui_.dialogs.clear();
    ui_.answers = {std::nullopt, "/data/Chosen File.FDB"};
    (f.*c.button)->click();  // cancelled
    EXPECT_EQ(edit->text(), "before");
    (f.*c.button)->click();
    EXPECT_EQ(edit->text(), "/data/Chosen File.FDB");
    ASSERT_EQ(ui_.dialogs.size(), 2u);
    EXPECT_EQ(ui_.dialogs[0], c.filters);
    EXPECT_EQ(ui_.dialogs[1], c.filters);  // the list is replaced, not added to
  }
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
}
