// The file-open dialog the pickers run: its file types read exactly as the
// window names them, and each matches real files of either letter case.
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <memory>
#include <set>

#include "AppTestSupport.h"

namespace {

// Collects the names of the files the dialog's file model holds under folder, skipping folders. It
// returns an empty set when the dialog has no such model or the folder is not loaded yet, so
// callers poll it.
std::set<std::string> ShownFiles(QFileDialog& dialog, const std::string& folder) {
  std::set<std::string> names;
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (!model) return names;
  const QModelIndex root = model->index(QString::fromStdString(folder));
  for (int row = 0; row < model->rowCount(root); ++row) {
    const QModelIndex index = model->index(row, 0, root);
    if (!model->isDir(index)) names.insert(model->fileName(index).toStdString());
  }
  return names;
}

// For the first case, the *.FDB type must show shop.FDB, old.fdb and Mixed.Fdb but not
// shop.fdb.bak. notes.txt and the .dll files never match a database type.
TEST(OpenFileDialog, NamesItsFileTypesAsGivenAndMatchesEitherLetterCase) {
  TempDir dir;
  for (const char* name : {"shop.FDB", "old.fdb", "Mixed.Fdb", "legacy.DB", "small.db",
                           "fbclient.dll", "GDS32.DLL", "notes.txt", "shop.fdb.bak"}) {
    WriteFileBytes(dir / name, "");
  }
  struct TCase {
    std::vector<TFileFilter> filters;
    std::vector<std::set<std::string>> shown;  // per file type, in order
  } cases[] = {
      {{{"Файл базы данных (*.FDB)", "*.FDB"}, {"Файл базы данных (*.DB)", "*.DB"}},
       {{"shop.FDB", "old.fdb", "Mixed.Fdb"}, {"legacy.DB", "small.db"}}},
      {{{"Библиотека БД (*.dll)", "*.dll"}}, {{"fbclient.dll", "GDS32.DLL"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filters.front().Name);
    std::unique_ptr<QFileDialog> dialog(CreateOpenFileDialog(nullptr, c.filters));
    QStringList names;
    for (const auto& f : c.filters) names << QString::fromStdString(f.Name);
    EXPECT_EQ(dialog->nameFilters(), names);
    // The combo box is found by its object name. A dialog without it fails the case at the ASSERT,
    // before the counts are compared.
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), names.size());
    for (int i = 0; i < types->count(); ++i) EXPECT_EQ(types->itemText(i), names[i]);

    dialog->setDirectory(QString::fromStdString(dir.path()));
    for (std::size_t i = 0; i < c.filters.size(); ++i) {
      // Each type is selected in turn, so the file list it leaves on screen is checked against
      // c.shown[i] in the same order.
      dialog->selectNameFilter(names[static_cast<int>(i)]);
      // The dialog reads the folder on a thread of its own.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Polls in 20 ms event rounds until the listing matches or 10 s pass. The EXPECT below then
      // reports any remaining difference.
      while (ShownFiles(*dialog, dir.path()) != c.shown[i] &&
             std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      }
      EXPECT_EQ(ShownFiles(*dialog, dir.path()), c.shown[i]) << c.filters[i].Name;
    }
  }
}

}  // namespace
