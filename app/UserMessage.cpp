#include "app/UserMessage.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "log/LogUnitEx.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Places a dialog in the middle of the primary screen.
void CentreOnScreen(QWidget& w) {
  w.adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    w.move(screen->availableGeometry().center() - w.rect().center());
  }
}

// Qt's form of one file type: the display name as it stands when it ends
// with its mask list in brackets (Qt takes the masks from there), else the
// name followed by the mask.
QString QtFilter(const TFileFilter& f) {
  const QString name = Q(f.Name).trimmed();
  if (name.endsWith(')') && name.contains('(')) return name;
  return name + " (" + Q(f.Mask) + ")";
}

// The program's interface when a display is available.
class TDialogUserInterface : public IUserInterface {
 public:
  void ShowMessage(const std::string& text) override {
    ShowTitledMessage(QCoreApplication::applicationName().toStdString(), text);
  }

  void ShowTitledMessage(const std::string& title, const std::string& text) override {
    QMessageBox box(QMessageBox::NoIcon, Q(title), Q(text), QMessageBox::Ok);
    CentreOnScreen(box);
    box.exec();
  }

  void ShowError(const std::string& text) override {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), Q(text),
                    QMessageBox::Ok);
    CentreOnScreen(box);
    box.exec();
  }

  std::optional<std::string> OpenFile(const std::vector<TFileFilter>& filters) override {
    std::unique_ptr<QFileDialog> dialog(
        CreateOpenFileDialog(QApplication::activeWindow(), filters));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
      return std::nullopt;
    }
    return dialog->selectedFiles().first().toStdString();
  }
};

// The program's interface without a display: nobody could close a modal
// window, so messages go to standard error and the GUI log channel.
class TConsoleUserInterface : public IUserInterface {
 public:
  void ShowMessage(const std::string& text) override {
    // ShowUserMessage logs the text to the GUI channel after this returns.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }

  void ShowError(const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    LogGUI(text);
  }

  std::optional<std::string> OpenFile(const std::vector<TFileFilter>&) override {
    return std::nullopt;
  }
};

IUserInterface* g_installed = nullptr;

}  // namespace

QFileDialog* CreateOpenFileDialog(QWidget* parent, const std::vector<TFileFilter>& filters) {
  auto* dialog = new QFileDialog(parent);
  // A native dialog may match masks case-sensitively; Qt's own does not
  // unless told to.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
  QStringList list;
  for (const TFileFilter& f : filters) list << QtFilter(f);
  dialog->setNameFilters(list);
  return dialog;
}

bool NoDisplayPlatform() {
  if (!qGuiApp) return true;
  const QString name = QGuiApplication::platformName();
  return name == "offscreen" || name == "minimal";
}

IUserInterface& UserInterface() {
  if (g_installed) return *g_installed;
  static TDialogUserInterface dialogs;
  static TConsoleUserInterface console;
  if (NoDisplayPlatform()) return console;
  return dialogs;
}

IUserInterface* SetUserInterface(IUserInterface* ui) {
  IUserInterface* prev = g_installed;
  g_installed = ui;
  return prev;
}

void ShowUserMessage(const std::string& text) {
  UserInterface().ShowMessage(text);
  LogGUI("Показываем пользователю окно с текстом: " + text);
}

bool TOpenDialog::Execute() {
  std::optional<std::string> chosen = UserInterface().OpenFile(Filter);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}
