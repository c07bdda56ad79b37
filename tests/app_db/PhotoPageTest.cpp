// Page 3 of the real window (offscreen): the counters and both transfers
// against a real database and a real storage folder.
#include <QMetaObject>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "WindowDatabaseSupport.h"
#include "photos/PhotoTestSupport.h"
#include "storage/StorageTestSupport.h"

namespace {

// Also records the titles of titled messages.
class TTitleRecordingUserInterface : public TRecordingUserInterface {
 public:
  std::vector<std::string> titles;
  void ShowTitledMessage(const std::string& title, const std::string& text) override {
    titles.push_back(title);
    ShowMessage(text);
  }
};

class PhotoPageTest : public TWindowDatabaseTest {
 protected:
  void SetUp() override {
    TWindowDatabaseTest::SetUp();
    LocalStorageTestPeer::Reset();
  }
  void TearDown() override {
    TWindowDatabaseTest::TearDown();
    LocalStorageTestPeer::Reset();
  }

  // The window over a database holding count photos in the database state.
  TmainForm& CreateWithPhotos(int count, int port = 0) {
    db_ = std::make_unique<TTestDatabase>();
    std::vector<std::string> photos;
    for (int i = 1; i <= count; ++i) photos.push_back(PhotoBytes(i, 500));
    SeedDatabasePhotos(*db_->Connect(), photos);
    WriteDatabase(SharedTestServer(), db_->Path(), port);
    return Create();
  }
  static std::vector<std::string> MemoLines(const TmainForm& f) {
    std::vector<std::string> lines;
    const QString text = f.Memo1->toPlainText();
    if (text.isEmpty()) return lines;
    for (const QString& l : text.split('\n')) lines.push_back(l.toStdString());
    return lines;
  }

  TTitleRecordingUserInterface titled_;
  TScopedUserInterface scoped_titled_{&titled_};
};

TEST_F(PhotoPageTest, CountersAndATransferFillThePage) {
  TmainForm& f = CreateWithPhotos(25);
  f.btRefreshDBPhoto->click();
  f.btRefreshLSPhoto->click();
  EXPECT_EQ(f.eDBPhoto->text(), "25");
  EXPECT_EQ(f.eLSPhoto->text(), "0");

  f.DB2LS->click();
  EXPECT_FALSE(f.TaskRun);
  std::vector<std::string> lines = MemoLines(f);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines.front(), "LocalStorageRoot: ");
  EXPECT_EQ(lines[1], "1 OK");
  EXPECT_EQ(lines.back(), "25 OK");
  EXPECT_EQ(f.LS2FSProgress->text(), "Закончили DB2LS");
  EXPECT_EQ(titled_.messages, std::vector<std::string>{"Закончили DB2LS"});
  EXPECT_EQ(titled_.titles, std::vector<std::string>{"Закончили"});
  EXPECT_TRUE(titled_.errors.empty());
  EXPECT_EQ(f.eDBPhoto->text(), "25");  // the transfers do not refresh the counts

  f.btRefreshLSPhoto->click();
  EXPECT_EQ(f.eLSPhoto->text(), "25");
}

// A click of DB2LS while LS2DB runs stops LS2DB after its current batch and
// starts nothing.
TEST_F(PhotoPageTest, ClickingEitherButtonStopsTheRunningTransfer) {
  TmainForm& f = CreateWithPhotos(25);
  f.DB2LS->click();
  titled_.messages.clear();

  // Delivered at the first pause between batches.
  QMetaObject::invokeMethod(f.DB2LS, "click", Qt::QueuedConnection);
  f.LS2DB->click();
  EXPECT_FALSE(f.TaskRun);
  const std::vector<std::string> lines = MemoLines(f);
  EXPECT_EQ(lines.size(), 10u);
  EXPECT_EQ(f.LS2FSProgress->text(), "Закончили LS2DB");
  EXPECT_EQ(titled_.messages, std::vector<std::string>{"Закончили LS2DB"});
  f.btRefreshDBPhoto->click();
  f.btRefreshLSPhoto->click();
  EXPECT_EQ(f.eDBPhoto->text(), "10");
  EXPECT_EQ(f.eLSPhoto->text(), "15");
}

// Without a database the commands say so and touch nothing; a transfer still
// ends with its caption and without the end message.
TEST_F(PhotoPageTest, WithoutADatabaseTheCommandsShowAnError) {
  TmainForm& f = CreateWithPhotos(3, DeadPort());
  f.eDBPhoto->setText("7");
  f.btRefreshDBPhoto->click();
  EXPECT_EQ(f.eDBPhoto->text(), "7");
  f.Memo1->setPlainText("old");
  f.LS2DB->click();
  EXPECT_FALSE(f.TaskRun);
  EXPECT_EQ(f.LS2FSProgress->text(), "Закончили LS2DB");
  EXPECT_EQ(f.Memo1->toPlainText(), "");
  EXPECT_EQ(titled_.errors,
            (std::vector<std::string>{kNoDatabaseConnection, kNoDatabaseConnection}));
  EXPECT_TRUE(titled_.messages.empty());
}

}  // namespace
