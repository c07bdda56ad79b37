// The "Сохранить" button without a database: the two input checks and the
// saved file. Publishing is tested against the server in tests/app_db.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "AppTestSupport.h"

namespace {
const char* const kNoGuid = "Не введен \"GUID сервера (для SSH)\"";
const char* const kBadName =
    "В качестве названия службы разрешено использовать только цифры и буквы латинского алфавита";
const char* const kNoDatabase = "Нет подключения к базе данных! Текст ошибки: ";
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

// An accepted save writes the file; a file that names no database ends it
// there with the message of a failed database test and an empty error text.
TEST_F(TWindowTest, AcceptedSaveWritesTheFileWithoutADatabase) {
  struct Case {
    bool tunnel;
    const char* guid;
    const char* service;
    const char* stored_name;
  } cases[] = {
      {true, "guid", "", ""},
      {false, "", "shop_1", "shop_1"},  // own mode needs no GUID
      {true, " guid ", "  Shop2 ", "Shop2"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(IniPath());
    TmainForm& f = Create();
    ui_.messages.clear();
    (c.tunnel ? f.rbUseSSH : f.rbUseLocal)->setChecked(true);
    f.eServerGUID->setText(c.guid);
    f.eServiceName->setText(c.service);
    f.eGlobalAddress->setText("kept");
    f.btSave->click();
    EXPECT_EQ(ui_.messages, std::vector<std::string>{kNoDatabase}) << c.service;
    EXPECT_EQ(IniValue("Service", "ServiceName"), c.stored_name);
    EXPECT_EQ(IniValue("HTTPServer", "UseCorvenaSSH"), c.tunnel ? "1" : "0");
    EXPECT_EQ(f.eGlobalAddress->text(), "kept");  // nothing was published
    EXPECT_FALSE(f.CorvenaDBConnect);
  }
  EXPECT_TRUE(ui_.errors.empty());
}
