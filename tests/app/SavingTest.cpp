// The "Сохранить" button: the two input checks and the closing message.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "AppTestSupport.h"

namespace {
const char* const kNoGuid = "Не введен \"GUID сервера (для SSH)\"";
const char* const kBadName =
    "В качестве названия службы разрешено использовать только цифры и буквы латинского алфавита";
const char* const kSaved = "Настройки сохранены. Перезапустите службу ";
}  // namespace

// A refused save shows its one message and writes nothing: a missing file
// stays missing, an existing one keeps its bytes.
TEST_F(TWindowTest, SaveRefusals) {
  struct Case {
    bool tunnel;
    const char* guid;
    const char* service;
    const char* message;
  } cases[] = {
      {true, "", "", kNoGuid},
      {true, " \t ", "shop", kNoGuid},
      {true, "", "bad-name", kNoGuid},  // the GUID check comes first
      {true, "guid", "shop-1", kBadName},
      {false, "", "Магазин", kBadName},
      {true, "guid", "my shop", kBadName},
      {true, "guid", "shop.1", kBadName},
  };
  for (bool file_exists : {false, true}) {
    const std::string original = "[HTTPServer]\nGUID=old\n[Other]\nX=1\n";
    for (const Case& c : cases) {
      std::filesystem::remove(IniPath());
      if (file_exists) WriteIni(original);
      TmainForm& f = Create();
      ui_.messages.clear();
      (c.tunnel ? f.rbUseSSH : f.rbUseLocal)->setChecked(true);
      f.eServerGUID->setText(c.guid);
      f.eServiceName->setText(c.service);
      f.btSave->click();
      EXPECT_EQ(ui_.messages, std::vector<std::string>{c.message}) << c.guid << "|" << c.service;
      if (file_exists) {
        EXPECT_EQ(IniBytes(), original);
      } else {
        EXPECT_FALSE(std::filesystem::exists(IniPath()));
      }
    }
  }
  EXPECT_TRUE(ui_.errors.empty());
}

// An accepted save writes the file and ends with the message naming the
// effective service name.
TEST_F(TWindowTest, AcceptedSaveNamesTheService) {
  struct Case {
    bool tunnel;
    const char* guid;
    const char* service;
    std::string name;
  } cases[] = {
      {true, "guid", "", "OxbrinService"},
      {false, "", "shop_1", "OxbrinService_shop_1"},  // own mode needs no GUID
      {true, " guid ", "  Shop2 ", "OxbrinService_Shop2"},
      {true, "guid", "_", "OxbrinService__"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(IniPath());
    TmainForm& f = Create();
    ui_.messages.clear();
    (c.tunnel ? f.rbUseSSH : f.rbUseLocal)->setChecked(true);
    f.eServerGUID->setText(c.guid);
    f.eServiceName->setText(c.service);
    f.btSave->click();
    EXPECT_EQ(ui_.messages, std::vector<std::string>{kSaved + c.name}) << c.service;
    EXPECT_EQ(IniValue("Service", "ServiceName"),
              c.name == "OxbrinService" ? std::string()
                                        : c.name.substr(std::string("OxbrinService_").size()));
    EXPECT_EQ(IniValue("HTTPServer", "UseCorvenaSSH"), c.tunnel ? "1" : "0");
  }
  EXPECT_TRUE(ui_.errors.empty());
}
