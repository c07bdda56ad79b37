#include "app/LazyPage.h"

#include <QLineEdit>
#include <utility>

void TLazyPage::Make() {
  if (state_ != TState::New) return;
  state_ = TState::Making;
  if (build_) build_();
  state_ = TState::Made;
  // A step may add another; each runs once.
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    TStep step = std::move(waiting_[i]);
    step();
  }
  waiting_.clear();
}

void TLazyPage::WhenMade(TStep step) {
  if (state_ == TState::Made) {
    step();
  } else {
    waiting_.push_back(std::move(step));
  }
}

namespace {
// A line edit holds at most this many characters (its default maximum
// length) and cuts a longer text.
constexpr int kEditMaxLength = 32767;
}  // namespace

QString TPageEdit::Text() const { return page_->Made() ? control_->text() : kept_; }

void TPageEdit::SetText(const QString& text) const {
  if (page_->Made()) {
    control_->setText(text);
    return;
  }
  kept_ = text.left(kEditMaxLength);
  if (waiting_) return;
  waiting_ = true;
  page_->WhenMade([this] {
    control_->setText(kept_);
    kept_.clear();
  });
}
