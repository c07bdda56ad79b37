// The window's controls, their captions, hints, sizes, fonts and their
// enabled and visible states at creation.
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "app/EventHook.h"
#include "app/Icons.h"
#include "app/WindowFont.h"
#include "app/mainGUI.h"

namespace {

// The client area's fixed size; the top bar, navigation column and page control are placed in it
// by absolute geometry derived from these values.
constexpr int kClientWidth = 718;
constexpr int kClientHeight = 530;
// Navigation and page control start below the bar and are 530 - 53 = 477 high.
constexpr int kTopBarHeight = 53;
// The page control starts at x 193 and takes the remaining 718 - 193 = 525.
constexpr int kNavigationWidth = 193;
// Fixed height of one row panel; the 21-high edit fits inside it with 4 to spare.
constexpr int kRowHeight = 25;
// Minimum caption widths: AddRow widens a label to fit its caption, and AlignCaptions then evens
// out each column.
constexpr int kCaptionWidth = 160;
constexpr int kServiceCaptionWidth = 100;
constexpr int kIndentedCaptionWidth = 120;
// Left margin of the rows under the radio buttons in the server access group.
constexpr int kIndent = 38;

// A push button whose caption wraps onto several lines beside its icon.
class TWrappingButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // The style draws only the button frame, with text and icon cleared, since it would put the
  // caption on one line; the icon and the wrapped caption are then painted by hand.
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString text = opt.text;
    const QIcon icon = opt.icon;
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, opt);
    QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    const QSize is = iconSize();
    QRect icon_rect(r.left() + 4, r.center().y() - is.height() / 2, is.width(), is.height());
    icon.paint(&p, icon_rect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // The caption starts 6 pixels after the icon (4 + icon width + 6) and stops 2 short of the
    // right edge; for a 32-pixel icon it starts 42 in.
    QRect text_rect = r.adjusted(is.width() + 10, 0, -2, 0);
    style()->drawItemText(&p, text_rect, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(),
                          text, QPalette::ButtonText);
  }
};

// Creates a child of parent, which owns and deletes it, and gives it an object name.
template <class T>
T* Make(QWidget* parent, const char* name) {
  T* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// Creates the control held by member and names it after the member.
#define MAKE(member, Type, parent) (member = Make<Type>(parent, #member))

// Lets only digit keys through; editing and clipboard keys pass, and text
// put in by the program is not checked.
void AcceptDigitsOnly(QLineEdit* edit) {
  // The filter returns true to drop the key press; every other event and key goes on to the edit.
  TEventHook::Install(edit, [](QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    for (QChar c : text) {
      // A press is dropped when its text holds a printable character other than a digit; keys with
      // empty text, such as arrows, and control characters (below 0x20, and 0x7F) pass. E.g. '7'
      // passes, while 'a' or a space is dropped.
      if (c.unicode() >= 0x20 && c.unicode() != 0x7F && !(c >= '0' && c <= '9')) return true;
    }
    return false;
  });
}

// The default spec gives a caption 160 wide, no indent, and any text.
struct TRowSpec {
  int caption_width = kCaptionWidth;
  int indent = 0;
  bool digits = false;
};

// One input row: a panel holding a caption label and an edit that fills the
// rest; the edit shows hint while empty. Returns the panel.
QWidget* AddRow(QBoxLayout* into, QWidget* parent, QLabel* label, const QString& caption,
                QLineEdit* edit, const QString& hint, TRowSpec spec = {}) {
  auto* panel = new QWidget(parent);
  panel->setFixedHeight(kRowHeight);
  auto* h = new QHBoxLayout(panel);
  // The indent is the panel's left margin, so the caption moves right and the edit narrows.
  h->setContentsMargins(spec.indent, 0, 0, 0);
  h->setSpacing(4);
  label->setParent(panel);
  edit->setParent(panel);
  label->setText(caption);
  // Never narrower than its caption, should the fallback font be wider.
  label->setFixedWidth(std::max(spec.caption_width, label->sizeHint().width()));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  edit->setPlaceholderText(hint);
  edit->setFixedHeight(21);
  if (spec.digits) AcceptDigitsOnly(edit);
  h->addWidget(label);
  // Stretch 1 lets the edit take all the width left after the fixed caption and any row button.
  h->addWidget(edit, 1);
  into->addWidget(panel);
  return panel;
}

// An icon-only button at the right end of a row panel.
void AddRowButton(QWidget* panel, QPushButton* button, TIconKind icon, int size) {
  button->setParent(panel);
  // The glyph is always 16 pixels; size only sets the square button around it, which is 23 for
  // help and refresh buttons and 27 for folder buttons.
  button->setIcon(DrawnIcon(icon, 16));
  button->setIconSize(QSize(16, 16));
  button->setFixedSize(size, size);
  // Precondition: panel must be a row from AddRow, whose layout is a QHBoxLayout; the cast is
  // unchecked. The button goes after the edit, at the row's right end.
  static_cast<QHBoxLayout*>(panel->layout())->addWidget(button);
}

void SetupServiceButton(QPushButton* b, const QString& caption, TIconKind icon) {
  b->setText(caption);
  b->setIcon(DrawnIcon(icon, 24));
  b->setIconSize(QSize(24, 24));
  b->setFixedSize(126, 34);
}

void SetupTopButton(QPushButton* b, const QString& caption, TIconKind icon, int x, int width) {
  b->setText(caption);
  b->setIcon(DrawnIcon(icon, 32));
  b->setIconSize(QSize(32, 32));
  // Placed by absolute geometry in the 53-high bar: 45 high at y 4 leaves 4 pixels below as well.
  b->setGeometry(x, 4, width, 45);
}

// Gives the caption labels of one column the widest one's width, so their
// edits start in one line.
void AlignCaptions(std::initializer_list<QLabel*> labels) {
  // Reads each label's current width, which for every caller's labels is the fixed width set by
  // AddRow or by the debug-log row; e.g. widths 160, 160 and 172 all become 172.
  int width = 0;
  for (QLabel* l : labels) width = std::max(width, l->width());
  for (QLabel* l : labels) l->setFixedWidth(width);
}

QVBoxLayout* PageLayout(QWidget* page) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(8, 8, 8, 8);
  v->setSpacing(4);
  return v;
}

QVBoxLayout* GroupLayout(QGroupBox* group) {
  auto* v = new QVBoxLayout(group);
  v->setContentsMargins(8, 4, 8, 6);
  v->setSpacing(3);
  return v;
}

}  // namespace

// Builds the top bar, the navigation column and the page control with all four tabs, but fills
// only the server page; the other pages only receive their builders at the end.
void TmainForm::BuildLayout() {
  setWindowTitle("Oxbrin GUI");
  // The Tahoma-metric face of fonts-wine when it is installed; where Tahoma
  // is missing altogether, a condensed face keeps the captions in their
  // places (the common sans faces are much wider).
  LoadWindowFont();
  QFont::insertSubstitutions("Tahoma", {"DejaVu Sans Condensed", "Liberation Sans Narrow"});
  // Every control inherits this 8-point face unless it sets its own, as the service status label
  // does.
  setFont(QFont("Tahoma", 8));
  // The client area has a fixed size (minimum and maximum alike); Qt paints
  // every widget through a back buffer, so the window is double-buffered.
  setFixedSize(kClientWidth, kClientHeight);

  // ---- Top bar ----
  MAKE(pTopPanel, QWidget, this);
  pTopPanel->setGeometry(0, 0, kClientWidth, kTopBarHeight);
  MAKE(btSave, QPushButton, pTopPanel);
  // The top buttons sit 4 apart: Save spans 4 to 121, the auto-configuration button spans 125 to
  // 367, and the defaults button is right-aligned at 718 - 4 - 187 = 527.
  SetupTopButton(btSave, "Сохранить", TIconKind::Save, 4, 117);
  MAKE(btSilentStart, QPushButton, pTopPanel);
  SetupTopButton(btSilentStart, "Автоматическая настройка", TIconKind::AutoConfig, 125, 242);
  // TWrappingButton lets its long caption wrap within its 187-pixel width.
  MAKE(btSetDefOptions, TWrappingButton, pTopPanel);
  SetupTopButton(btSetDefOptions, "Загрузить значения по умолчанию", TIconKind::Defaults,
                 kClientWidth - 4 - 187, 187);

  // ---- Navigation column ----
  MAKE(pNavigation, QWidget, this);
  pNavigation->setGeometry(0, kTopBarHeight, kNavigationWidth, kClientHeight - kTopBarHeight);
  // Each entry binds a reference to the member, so the loop assigns the members themselves; the
  // names are spelt out because MAKE cannot be applied through a reference.
  struct {
    QLabel*& label;
    const char* name;
    const char* caption;
  } nav[] = {{lServerOptions, "lServerOptions", "Настройки сервера"},
             {lCorvenaAgent, "lCorvenaAgent", "Настройки CorvenaAgent"},
             {lFireBirdConnect, "lFireBirdConnect", "Настройки подключения к БД"},
             {lLocalStorage, "lLocalStorage", "Локальное хранилище"}};
  int y = 16;
  int tag = 0;
  for (auto& n : nav) {
    n.label = Make<QLabel>(pNavigation, n.name);
    n.label->setText(QString::fromUtf8(n.caption));
    // Tags 0 to 3 equal the index of the tab with the same caption added below.
    n.label->setProperty("Tag", tag++);
    n.label->setCursor(Qt::PointingHandCursor);
    n.label->setGeometry(12, y, kNavigationWidth - 16, 16);
    // Labels are 16 high and 24 apart: at y 16, 40, 64 and 88.
    y += 16 + 8;
  }
  // The storage label is hidden at creation, while its tab is still added.
  lLocalStorage->setVisible(false);

  // ---- Page control ----
  MAKE(pc, QTabWidget, this);
  // Fills the rest of the client area: x 193, 525 by 477.
  pc->setGeometry(kNavigationWidth, kTopBarHeight, kClientWidth - kNavigationWidth,
                  kClientHeight - kTopBarHeight);

  // The pages go in while still empty: filling them later costs no
  // re-layout of the page control.
  MAKE(tabServerOptions, QWidget, pc);
  pc->addTab(tabServerOptions, "Настройки сервера");
  MAKE(tabCorvenaAgent, QWidget, pc);
  pc->addTab(tabCorvenaAgent, "Настройки CorvenaAgent");
  MAKE(tabFireBirdConnect, QWidget, pc);
  pc->addTab(tabFireBirdConnect, "Настройки подключения к БД");
  MAKE(tabLocalStorage, QWidget, pc);
  pc->addTab(tabLocalStorage, "Локальное хранилище");

  // Page 0: server
  {
    QVBoxLayout* v = PageLayout(tabServerOptions);
    MAKE(lServerAddress, QLabel, tabServerOptions);
    MAKE(eServerAddress, QLineEdit, tabServerOptions);
    AddRow(v, tabServerOptions, lServerAddress, "Локальный адрес сервера", eServerAddress,
           "Адрес сервера");
    MAKE(lServerPort, QLabel, tabServerOptions);
    MAKE(eServerPort, QLineEdit, tabServerOptions);
    AddRow(v, tabServerOptions, lServerPort, "Локальный порт сервера", eServerPort, "Порт сервера",
           {.digits = true});

    {
      // Built by hand like AddRow's rows, because its control is a combo box rather than a
      // QLineEdit; it uses the same height, spacing and caption rule.
      auto* panel = new QWidget(tabServerOptions);
      panel->setFixedHeight(kRowHeight);
      auto* h = new QHBoxLayout(panel);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(4);
      MAKE(lDebuglog, QLabel, panel);
      lDebuglog->setText("Режим дополнительных логов");
      lDebuglog->setFixedWidth(std::max(kCaptionWidth, lDebuglog->sizeHint().width()));
      MAKE(cbDebuglog, QComboBox, panel);
      // Editable so that a choice can be typed; NoInsert keeps typed text from adding items, so
      // the list stays at two states, and cbDebuglogChange maps any text not found exactly back to
      // index 0.
      cbDebuglog->setEditable(true);
      cbDebuglog->setInsertPolicy(QComboBox::NoInsert);
      cbDebuglog->addItems({"Выключен", "Включен"});
      cbDebuglog->setMaxVisibleItems(2);
      // The popup completer offers the matching item while the user types.
      cbDebuglog->completer()->setCompletionMode(QCompleter::PopupCompletion);
      cbDebuglog->setCurrentIndex(0);
      cbDebuglog->setFixedHeight(21);
      h->addWidget(lDebuglog);
      h->addWidget(cbDebuglog, 1);
      v->addWidget(panel);
    }

    MAKE(GroupBox2, QGroupBox, tabServerOptions);
    GroupBox2->setTitle("Доступ к серверу");
    {
      QVBoxLayout* g = GroupLayout(GroupBox2);
      MAKE(rbUseSSH, QRadioButton, GroupBox2);
      rbUseSSH->setText("Использовать SSH туннель c HTTPS серверами Corvena");
      // SSH is the checked choice at creation; the two radio buttons share GroupBox2 as parent and
      // so exclude each other.
      rbUseSSH->setChecked(true);
      g->addWidget(rbUseSSH);
      MAKE(rbUseLocal, QRadioButton, GroupBox2);
      rbUseLocal->setText("Использовать свои адрес сервера и порт (не рекомендуется)");
      g->addWidget(rbUseLocal);
      // Indented rows have a 38-pixel left margin and 120-wide captions, narrower than the page's
      // 160.
      const TRowSpec indented{.caption_width = kIndentedCaptionWidth, .indent = kIndent};
      MAKE(lServerGUID, QLabel, GroupBox2);
      MAKE(eServerGUID, QLineEdit, GroupBox2);
      AddRow(g, GroupBox2, lServerGUID, "GUID сервера (для SSH)", eServerGUID, "GUID сервера",
             indented);
      MAKE(lGlobalAddress, QLabel, GroupBox2);
      MAKE(eGlobalAddress, QLineEdit, GroupBox2);
      AddRow(g, GroupBox2, lGlobalAddress, "Внешний адрес сервера", eGlobalAddress, "Адрес сервера",
             indented);
      MAKE(lGlobalPort, QLabel, GroupBox2);
      MAKE(eGlobalPort, QLineEdit, GroupBox2);
      TRowSpec indented_digits = indented;
      indented_digits.digits = true;
      AddRow(g, GroupBox2, lGlobalPort, "Внешний порт сервера", eGlobalPort, "Порт сервера",
             indented_digits);
      for (QWidget* w :
           {static_cast<QWidget*>(lGlobalAddress), static_cast<QWidget*>(eGlobalAddress),
            static_cast<QWidget*>(lGlobalPort), static_cast<QWidget*>(eGlobalPort)}) {
        // The external address and port start disabled, while SSH is the checked choice.
        w->setEnabled(false);
      }
    }
    v->addWidget(GroupBox2);
    // Called only after all rows of a column exist, because it reads their widths; there is one
    // call per column of captions.
    AlignCaptions({lServerAddress, lServerPort, lDebuglog});
    AlignCaptions({lServerGUID, lGlobalAddress, lGlobalPort});

    MAKE(GroupBox1, QGroupBox, tabServerOptions);
    GroupBox1->setTitle("Служба OxbrinService");
    {
      QVBoxLayout* g = GroupLayout(GroupBox1);
      // Service captions start at 100 wide, narrower than the page's 160.
      const TRowSpec service{.caption_width = kServiceCaptionWidth};
      MAKE(lServiceName, QLabel, GroupBox1);
      MAKE(eServiceName, QLineEdit, GroupBox1);
      MAKE(btServiceName, QPushButton, GroupBox1);
      // AddRow returns the row panel, which AddRowButton then extends with a 23-pixel help button.
      AddRowButton(AddRow(g, GroupBox1, lServiceName, "Название службы", eServiceName,
                          "Только цифры и буквы латинского алфавита", service),
                   btServiceName, TIconKind::Help, 23);
      MAKE(lServiceDisplayName, QLabel, GroupBox1);
      MAKE(eServiceDisplayName, QLineEdit, GroupBox1);
      MAKE(btServiceDisplayName, QPushButton, GroupBox1);
      AddRowButton(AddRow(g, GroupBox1, lServiceDisplayName, "Имя службы", eServiceDisplayName,
                          "Отображаемое имя у службы", service),
                   btServiceDisplayName, TIconKind::Help, 23);
      MAKE(lServiceDescription, QLabel, GroupBox1);
      MAKE(eServiceDescription, QLineEdit, GroupBox1);
      MAKE(btServiceDescription, QPushButton, GroupBox1);
      AddRowButton(AddRow(g, GroupBox1, lServiceDescription, "Описание службы", eServiceDescription,
                          "Произвольное описание для службы", service),
                   btServiceDescription, TIconKind::Help, 23);

      auto* install_row = new QWidget(GroupBox1);
      auto* ih = new QHBoxLayout(install_row);
      ih->setContentsMargins(0, 2, 0, 0);
      ih->setSpacing(6);
      MAKE(btInstallService, QPushButton, install_row);
      SetupServiceButton(btInstallService, "Установить", TIconKind::Install);
      MAKE(btDelService, QPushButton, install_row);
      SetupServiceButton(btDelService, "Удалить", TIconKind::Remove);
      MAKE(lServiceStatus, QLabel, install_row);
      // The status label has its own bold 10-point face and green text; its text is what
      // cbDebuglogChange compares to SERVICE_RUNNING before sending a request.
      QFont status_font("Tahoma", 10);
      status_font.setBold(true);
      lServiceStatus->setFont(status_font);
      QPalette status_palette = lServiceStatus->palette();
      status_palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
      lServiceStatus->setPalette(status_palette);
      lServiceStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      ih->addWidget(btInstallService);
      ih->addWidget(btDelService);
      // Stretch 1 gives the status label all the width after the two buttons.
      ih->addWidget(lServiceStatus, 1);
      g->addWidget(install_row);

      auto* run_row = new QWidget(GroupBox1);
      auto* rh = new QHBoxLayout(run_row);
      rh->setContentsMargins(0, 0, 0, 0);
      rh->setSpacing(6);
      MAKE(btRunSerevice, QPushButton, run_row);
      SetupServiceButton(btRunSerevice, "Запустить", TIconKind::Run);
      MAKE(btStopService, QPushButton, run_row);
      SetupServiceButton(btStopService, "Остановить", TIconKind::Stop);
      MAKE(btRestartService, QPushButton, run_row);
      SetupServiceButton(btRestartService, "Перезапустить", TIconKind::Restart);
      rh->addWidget(btRunSerevice);
      rh->addWidget(btStopService);
      rh->addWidget(btRestartService);
      // The trailing stretch keeps the three service buttons at the left.
      rh->addStretch(1);
      g->addWidget(run_row);
    }
    v->addWidget(GroupBox1);
    AlignCaptions({lServiceName, lServiceDisplayName, lServiceDescription});
    // Pushes both groups to the top of the page.
    v->addStretch(1);
  }

  // The other three tabs stay empty here; their contents come only from these builders.
  FAgentPage.SetBuilder([this] { BuildAgentPage(); });
  FDatabasePage.SetBuilder([this] { BuildDatabasePage(); });
  FStoragePage.SetBuilder([this] { BuildStoragePage(); });
  // The server page, the only one filled here, is shown first.
  pc->setCurrentIndex(0);
}

// Page 1: classic agent
void TmainForm::BuildAgentPage() {
  QVBoxLayout* v = PageLayout(tabCorvenaAgent);
  MAKE(lAgentAddress, QLabel, tabCorvenaAgent);
  MAKE(eAgentAddress, QLineEdit, tabCorvenaAgent);
  AddRow(v, tabCorvenaAgent, lAgentAddress, "Адрес CorvenaAgent", eAgentAddress,
         "Адрес CorvenaAgent");
  MAKE(lAgentPort, QLabel, tabCorvenaAgent);
  MAKE(eAgentPort, QLineEdit, tabCorvenaAgent);
  AddRow(v, tabCorvenaAgent, lAgentPort, "Порт CorvenaAgent", eAgentPort, "Порт CorvenaAgent",
         {.digits = true});
  v->addStretch(1);
}

// Page 2: database connection; each edit's hint repeats its caption.
void TmainForm::BuildDatabasePage() {
  QWidget* page = tabFireBirdConnect;
  QVBoxLayout* v = PageLayout(page);
  // Creates one named label and edit on the page, adds their row with the caption also used as the
  // hint, and returns the panel; the names are spelt out because the members arrive as parameters.
  auto row = [&](TPageControl<QLabel>& label, const char* lname, TPageEdit& edit, const char* ename,
                 const char* caption, bool digits = false) {
    label = Make<QLabel>(page, lname);
    edit = Make<QLineEdit>(page, ename);
    const QString text = QString::fromUtf8(caption);
    return AddRow(v, page, label, text, edit, text, {.digits = digits});
  };
  QWidget* path_row = row(lPathDB, "lPathDB", ePathDB, "ePathDB", "Путь до БД");
  MAKE(btPathDB, QPushButton, path_row);
  // Folder buttons are 27 square, taller than a 25-high row; the height raise below makes them
  // fit.
  AddRowButton(path_row, btPathDB, TIconKind::Folder, 27);
  row(lProtocolBD, "lProtocolBD", eProtocolBD, "eProtocolBD", "Протокол подключения к БД");
  row(lServerDB, "lServerDB", eServerDB, "eServerDB", "Адрес сервера БД");
  row(lPortBD, "lPortBD", ePortBD, "ePortBD", "Порт сервера БД", true);
  row(lCharacterBD, "lCharacterBD", eCharacterBD, "eCharacterBD", "Кодировка БД");
  row(lPageSizeBD, "lPageSizeBD", ePageSizeBD, "ePageSizeBD", "Размер страницы БД", true);
  row(lUserNameBD, "lUserNameBD", eUserNameBD, "eUserNameBD", "Имя пользователя БД");
  row(lPswBD, "lPswBD", ePswBD, "ePswBD", "Пароль пользователя БД");
  ePswBD->setEchoMode(QLineEdit::Password);
  ePswBD->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");  // '*'
  // The two library rows are also kept as members and given names, unlike the other row panels.
  pVendorLibx32 = row(lVendorLibx32, "lVendorLibx32", eVendorLibx32, "eVendorLibx32",
                      "Путь до библиотеки БД x32");
  pVendorLibx32->setObjectName("pVendorLibx32");
  MAKE(btVendorLibx32, QPushButton, pVendorLibx32);
  AddRowButton(pVendorLibx32, btVendorLibx32, TIconKind::Folder, 27);
  pVendorLibx64 = row(lVendorLibx64, "lVendorLibx64", eVendorLibx64, "eVendorLibx64",
                      "Путь до библиотеки БД x64");
  pVendorLibx64->setObjectName("pVendorLibx64");
  MAKE(btVendorLibx64, QPushButton, pVendorLibx64);
  AddRowButton(pVendorLibx64, btVendorLibx64, TIconKind::Folder, 27);
  for (QWidget* panel : {path_row, pVendorLibx32.get(), pVendorLibx64.get()}) {
    // Raising the height from 25 to 29 gives the 27-pixel buttons 2 pixels to spare.
    panel->setFixedHeight(29);
  }
  // All ten captions take the widest one's width.
  AlignCaptions({lPathDB, lProtocolBD, lServerDB, lPortBD, lCharacterBD, lPageSizeBD, lUserNameBD,
                 lPswBD, lVendorLibx32, lVendorLibx64});
  v->addStretch(1);
  // Called only after every control of the page has been created.
  ConnectSettingsFile();
}

// Page 3: local storage
void TmainForm::BuildStoragePage() {
  QVBoxLayout* v = PageLayout(tabLocalStorage);
  MAKE(GroupBox3, QGroupBox, tabLocalStorage);
  GroupBox3->setTitle("Перенос фотографий");
  QVBoxLayout* g = GroupLayout(GroupBox3);
  MAKE(Label1, QLabel, GroupBox3);
  MAKE(eDBPhoto, QLineEdit, GroupBox3);
  MAKE(btRefreshDBPhoto, QPushButton, GroupBox3);
  // Both counters have no hint; their refresh buttons use the Restart glyph at 23 pixels.
  AddRowButton(AddRow(g, GroupBox3, Label1, "Фотографий в базе", eDBPhoto, QString()),
               btRefreshDBPhoto, TIconKind::Restart, 23);
  MAKE(Label2, QLabel, GroupBox3);
  MAKE(eLSPhoto, QLineEdit, GroupBox3);
  MAKE(btRefreshLSPhoto, QPushButton, GroupBox3);
  AddRowButton(AddRow(g, GroupBox3, Label2, "Фотографий в хранилище", eLSPhoto, QString()),
               btRefreshLSPhoto, TIconKind::Restart, 23);
  auto* buttons = new QWidget(GroupBox3);
  auto* bh = new QHBoxLayout(buttons);
  bh->setContentsMargins(0, 0, 0, 0);
  MAKE(LS2DB, QPushButton, buttons);
  LS2DB->setText("Запустить LS2DB");
  MAKE(DB2LS, QPushButton, buttons);
  DB2LS->setText("Запустить DB2LS");
  bh->addWidget(LS2DB);
  bh->addWidget(DB2LS);
  bh->addStretch(1);
  g->addWidget(buttons);
  MAKE(LS2FSProgress, QLabel, GroupBox3);
  g->addWidget(LS2FSProgress);
  MAKE(Memo1, QPlainTextEdit, GroupBox3);
  Memo1->setReadOnly(true);
  // Stretch 1 on the memo, and on the group below, lets the log take the page's remaining height.
  g->addWidget(Memo1, 1);
  v->addWidget(GroupBox3, 1);
  // Like ConnectSettingsFile, this is called once the page's controls exist.
  ConnectPhotoPage();
}
