// Page navigation through the labels of the navigation column.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>

#include "app/EventHook.h"
#include "app/mainGUI.h"

namespace {
void SetTextColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  w->setPalette(p);
}
}  // namespace

void TmainForm::MakePage(int index) {
  TLazyPage* pages[] = {nullptr, &FAgentPage, &FDatabasePage, &FStoragePage};
  if (index < 1 || index > 3 || pages[index]->Made()) return;
  pages[index]->Make();
  // Made while shown (the page control switched by other means than a
  // label): controls added to a shown page stay hidden until shown.
  QWidget* page = pc->widget(index);
  if (!page->isVisible()) return;
  for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isHidden() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
  }
}

void TmainForm::lClick(QObject* Sender) {
  const int index = Sender->property("Tag").toInt();
  MakePage(index);
  pc->setCurrentIndex(index);
  for (QObject* child : pNavigation->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w) continue;
    QFont f = w->font();
    f.setBold(child == Sender);
    f.setUnderline(child == Sender);
    w->setFont(f);
  }
}

void TmainForm::lServerOptionsMouseEnter(QObject* Sender) {
  if (auto* w = qobject_cast<QWidget*>(Sender)) SetTextColour(w, QColor(0, 128, 0));
}

void TmainForm::lServerOptionsMouseLeave(QObject* Sender) {
  if (auto* w = qobject_cast<QWidget*>(Sender)) {
    SetTextColour(w, QApplication::palette().color(QPalette::WindowText));
  }
}

void TmainForm::ConnectNavigation() {
  // The labels make their page before switching; this covers every other way.
  connect(pc, &QTabWidget::currentChanged, this, [this](int index) { MakePage(index); });
  // A page shown by the page control itself (Ctrl+Tab) is made as it is
  // shown, before the page control looks in it for the control that takes
  // the focus.
  for (int index = 1; index <= 3; ++index) {
    TEventHook::Install(pc->widget(index), [this, index](QObject*, QEvent* event) {
      if (event->type() == QEvent::Show) MakePage(index);
      return false;
    });
  }
  for (QLabel* label : {lServerOptions, lCorvenaAgent, lFireBirdConnect, lLocalStorage}) {
    // The hook guards its callback, so a handler's error is shown there.
    TEventHook::Install(label, [this, label](QObject*, QEvent* event) {
      switch (event->type()) {
        case QEvent::MouseButtonRelease: {
          auto* me = static_cast<QMouseEvent*>(event);
          if (me->button() == Qt::LeftButton && label->rect().contains(me->position().toPoint())) {
            lClick(label);
          }
          break;
        }
        case QEvent::Enter:
          lServerOptionsMouseEnter(label);
          break;
        case QEvent::Leave:
          lServerOptionsMouseLeave(label);
          break;
        default:
          break;
      }
      return false;
    });
  }
}
