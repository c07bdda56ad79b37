// Saving and the published address in the real window against real
// databases: what a save publishes, what the window shows back in either
// mode, the status worker's refill, and an unreachable database.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <string>
#include <vector>

#include "WindowDatabaseSupport.h"
#include "app/TextUtil.h"
#include "db/GlobalOptions.h"
#include "publish/PublishTestSupport.h"

namespace {

const std::string kSaved = "Настройки сохранены. Перезапустите службу ";
const std::string kNoDatabase = "Нет подключения к базе данных! Текст ошибки: ";

class PublishingTest : public TWindowDatabaseTest {
 protected:
  // A window on a fresh database whose department is 1.
  TmainForm& CreateOnDatabase() {
    db_ = std::make_unique<TTestDatabase>();
    WriteDatabase(SharedTestServer(), db_->Path());
    return Create();
  }
  std::string Address() const { return FromQ(form_->eGlobalAddress->text()); }
  std::string Port() const { return FromQ(form_->eGlobalPort->text()); }
  Variant Stored(const std::string& name) {
    return ReadGlobalOption("ARM", name, 0, Variant::Null(), *db_->Connect());
  }
  std::int64_t ChangeLogSize() {
    return db_->Connect()->FastSQLInt("select count(*) from MST_META_CHANGES");
  }
  void SaveOwn(const std::string& address, const std::string& port) {
    form_->rbUseLocal->setChecked(true);
    form_->eGlobalAddress->setText(ToQ(address));
    form_->eGlobalPort->setText(ToQ(port));
    form_->btSave->click();
  }
};

TEST_F(PublishingTest, ShowsThePairOfTheSelectedMode) {
  db_ = std::make_unique<TTestDatabase>();
  SeedOption(*db_, "SERVER_OXBRIN_ADDRESS_1", 1, "VALUE_STR", "'tunnel.example'");
  SeedOption(*db_, "SERVER_OXBRIN_PORT_1", 0, "VALUE_INT", "8443");
  SeedOption(*db_, "SERVER_OXBRIN_ADDRESS_DIF_1", 1, "VALUE_STR", "'10.0.0.5'");
  SeedOption(*db_, "SERVER_OXBRIN_PORT_DIF_1", 0, "VALUE_INT", "0");
  WriteDatabase(SharedTestServer(), db_->Path());

  // Start-up shows the tunnel pair in the disabled edits.
  TmainForm& f = Create();
  EXPECT_EQ(Address(), "https://tunnel.example");
  EXPECT_EQ(Port(), "8443");
  EXPECT_FALSE(f.eGlobalAddress->isEnabled());

  // Switching empties both and fills them from the other pair; a port 0
  // stays empty.
  f.rbUseLocal->click();
  EXPECT_EQ(Address(), "10.0.0.5");
  EXPECT_EQ(Port(), "");
  EXPECT_TRUE(f.eGlobalAddress->isEnabled());
  f.rbUseSSH->click();
  EXPECT_EQ(Address(), "https://tunnel.example");
  EXPECT_EQ(Port(), "8443");

  // One edit filled: no refresh.
  f.eGlobalPort->clear();
  f.eGlobalAddress->setText(" x ");
  f.RefreshServerAddressAndPort();
  EXPECT_EQ(Port(), "");
  EXPECT_TRUE(ui_.messages.empty() && ui_.errors.empty());
}

// The own pair is published, the edits emptied for the refresh to fill
// again; a second save with the same values writes nothing; the tunnel mode
// publishes ("", 0).
TEST_F(PublishingTest, SavePublishesWhatChanged) {
  TmainForm& f = CreateOnDatabase();
  SaveOwn("agent.example", "08080");
  EXPECT_EQ(ui_.messages, std::vector<std::string>{kSaved + "OxbrinService"});
  EXPECT_EQ(Address(), "");
  EXPECT_EQ(Port(), "");
  EXPECT_EQ(Stored("SERVER_OXBRIN_ADDRESS_DIF_1"), Variant("agent.example"));
  EXPECT_EQ(Stored("SERVER_OXBRIN_PORT_DIF_1"), Variant::FromInt64(8080));
  EXPECT_EQ(ChangeLogSize(), 4);
  EXPECT_EQ(IniValue("HTTPServer", "OxDifPort"), "08080");

  f.RefreshServerAddressAndPort();
  EXPECT_EQ(Address(), "agent.example");
  EXPECT_EQ(Port(), "8080");
  f.btSave->click();
  EXPECT_EQ(ChangeLogSize(), 4);

  f.eServerGUID->setText("guid");
  f.rbUseSSH->setChecked(true);
  f.btSave->click();
  EXPECT_EQ(Stored("SERVER_OXBRIN_ADDRESS_DIF_1"), Variant(""));
  EXPECT_EQ(Stored("SERVER_OXBRIN_PORT_DIF_1"), Variant::FromInt64(0));
  EXPECT_EQ(ChangeLogSize(), 6);
  EXPECT_EQ(ui_.messages.size(), 3u);
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(TConnectionsPool::BusyCount(), 0u);
}

// The closing message names the effective service.
TEST_F(PublishingTest, ClosingMessageNamesTheService) {
  TmainForm& f = CreateOnDatabase();
  f.eServerGUID->setText("guid");
  const std::pair<const char*, const char*> cases[] = {
      {"", "OxbrinService"},
      {"shop_1", "OxbrinService_shop_1"},
      {"  Shop2 ", "OxbrinService_Shop2"},
      {"_", "OxbrinService__"},
  };
  for (const auto& [service, name] : cases) {
    ui_.messages.clear();
    f.eServiceName->setText(service);
    f.btSave->click();
    EXPECT_EQ(ui_.messages, std::vector<std::string>{kSaved + name}) << service;
  }
}

// After a save the status worker fills the emptied edits with what the
// database now holds.
TEST_F(PublishingTest, WorkerShowsTheSavedAddressAgain) {
  SetStatusWorkerInterval(std::chrono::milliseconds(20));
  CreateOnDatabase();
  SaveOwn("agent.example", "8081");
  ASSERT_EQ(Address(), "");
  EXPECT_TRUE(ProcessEventsUntil([&] { return Address() == "agent.example"; }));
  EXPECT_TRUE(ProcessEventsUntil([&] { return Port() == "8081"; }));
}

// An unreachable database: the file is saved, nothing is published, the
// message of the failed test is shown; no hang.
TEST_F(PublishingTest, UnreachableDatabase) {
  server_ = std::make_unique<TOwnTestServer>();
  db_ = std::make_unique<TTestDatabase>(server_->Server());
  for (const char* how : {"stopped server", "closed port"}) {
    SCOPED_TRACE(how);
    WriteDatabase(server_->Server(), db_->Path());
    TmainForm& f = Create();
    ASSERT_TRUE(f.CorvenaDBConnect);
    if (std::string(how) == "stopped server") {
      server_->Stop();
    } else {
      f.ePortBD->setText(QString::number(DeadPort()));  // the save writes it into the file
    }
    ui_.messages.clear();
    f.eServerGUID->setText(how);
    SaveOwn("agent.example", "8080");
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].substr(0, kNoDatabase.size()), kNoDatabase);
    EXPECT_EQ(IniValue("HTTPServer", "GUID"), how);
    EXPECT_EQ(Address(), "agent.example");
    EXPECT_FALSE(f.CorvenaDBConnect);
    if (std::string(how) == "stopped server") server_->Start();
  }
  EXPECT_EQ(Stored("SERVER_OXBRIN_ADDRESS_DIF_1"), Variant::Null());
  EXPECT_TRUE(ui_.errors.empty());
}

// An error after the database test: shown as an error, no closing message,
// the edits keep their texts, the connection goes back.
TEST_F(PublishingTest, ErrorWhilePublishing) {
  CreateOnDatabase().rbUseLocal->setChecked(true);  // its refresh still works
  TConnectionsPool::ReCreateConnectionPool();       // no pooled statement holds the procedure
  RunScript(*db_, "drop procedure SP_CUR_DEP;");
  SaveOwn("agent.example", "8080");
  EXPECT_TRUE(ui_.messages.empty());
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_NE(ui_.errors[0].find("SP_CUR_DEP"), std::string::npos) << ui_.errors[0];
  EXPECT_EQ(Address(), "agent.example");
  EXPECT_EQ(Port(), "8080");
  EXPECT_EQ(TConnectionsPool::BusyCount(), 0u);
}

}  // namespace
