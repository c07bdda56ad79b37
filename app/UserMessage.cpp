#include "app/UserMessage.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <cstdio>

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

// Qt's form of one file type: the display name's mask list, widened by the
// other letter case, since file names are case-sensitive here
// ("Файл базы данных (*.FDB)" -> "Файл базы данных (*.FDB *.fdb)").
QString QtFilter(const TFileFilter& f) {
  QString name = Q(f.Name).trimmed();
  if (name.endsWith(')')) {
    qsizetype open = name.lastIndexOf('(');
    if (open >= 0) name = name.left(open).trimmed();
  }
  QStringList masks;
  for (const QString& m : Q(f.Mask).split(' ', Qt::SkipEmptyParts)) {
    for (const QString& v : {m, m.toLower(), m.toUpper()}) {
      if (!masks.contains(v)) masks << v;
    }
  }
  return name + " (" + masks.join(' ') + ")";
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
    QStringList list;
    for (const TFileFilter& f : filters) list << QtFilter(f);
    QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(),
                                                list.join(";;"));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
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
