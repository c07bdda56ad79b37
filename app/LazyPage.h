// TLazyPage: a page of the window whose controls are made the first time
// they are needed, when the page is shown or when the program first reaches
// one of its controls, so the window appears without building pages the
// first view never shows.
//
// TPageControl<T> is the member that holds such a control. Reading it (->,
// *, or as T*) makes its page first, so the rest of the program and the tests
// use it as the plain pointer it stands for. Like a pointer, a const member
// still gives a control that can be changed.
//
// TPageEdit is a text edit's member that also keeps the edit's text while its
// page is not made: loading and saving the settings read and set the text
// without making the page, and the edit gets the text when it is made.
//
// Window thread only. The page's builder assigns the members (operator=) as
// it makes the controls; while it runs, reading a member of the same page
// gives what was assigned so far instead of making the page again.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QLineEdit;

class TLazyPage {
 public:
  using TStep = std::function<void()>;

  TLazyPage() = default;
  TLazyPage(const TLazyPage&) = delete;
  TLazyPage& operator=(const TLazyPage&) = delete;

  // The function that makes the page's controls; given once, before the
  // page is first needed.
  void SetBuilder(TStep build) { build_ = std::move(build); }
  // Makes the page unless it is made or being made, then runs the steps that
  // wait for it, in the order they were given. The builder makes plain
  // widgets and does not throw; a page is made once.
  void Make();
  bool Made() const { return state_ == TState::Made; }
  // Runs step at once when the page is made, else right after it is made.
  void WhenMade(TStep step);

 private:
  enum class TState { New, Making, Made };
  TState state_ = TState::New;
  TStep build_;
  std::vector<TStep> waiting_;
};

template <class T>
class TPageControl {
 public:
  explicit TPageControl(TLazyPage& page) : page_(&page) {}
  TPageControl(const TPageControl&) = delete;
  TPageControl& operator=(const TPageControl&) = delete;

  // Used by the page's builder.
  TPageControl& operator=(T* control) {
    control_ = control;
    return *this;
  }

  T* get() const {
    page_->Make();
    return control_;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  operator T*() const { return get(); }

 protected:
  TLazyPage* page_;
  T* control_ = nullptr;
};

class TPageEdit : public TPageControl<QLineEdit> {
 public:
  using TPageControl::TPageControl;
  using TPageControl::operator=;

  // The edit's text; while its page is not made, the text kept for it
  // (empty until one is set, as a new edit's).
  QString Text() const;
  // Sets the edit's text; while its page is not made, keeps it for the
  // edit, cut to the length the edit holds. Like setText on the edit
  // itself, a const member allows it.
  void SetText(const QString& text) const;

 private:
  mutable QString kept_;
  mutable bool waiting_ = false;
};
