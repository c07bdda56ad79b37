// How the program speaks to the user: modal messages, the error display of
// the handler guard, and the file-open dialog.
//
// All of it goes through one small interface, IUserInterface. The program
// uses message boxes and QFileDialog; where no display is available
// (offscreen or minimal platform) the messages go to standard error and the
// GUI log channel instead of waiting for someone to close them, and a file
// dialog is cancelled. Tests install a recorder that answers at once.
//
// ShowUserMessage and TOpenDialog::Execute are called only on the window
// thread. SetUserInterface may be called on the window thread only; an
// installed interface is borrowed and must outlive its use.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One file type of the file-open dialog: "Файл базы данных (*.FDB)", "*.FDB".
struct TFileFilter {
  std::string Name;
  std::string Mask;
  bool operator==(const TFileFilter&) const = default;
};

class IUserInterface {
 public:
  virtual ~IUserInterface() = default;
  // A modal message with a single OK button, without an icon, centred on the
  // screen; returns when the user has closed it.
  virtual void ShowMessage(const std::string& text) = 0;
  // The same message under its own title (the program's name otherwise).
  virtual void ShowTitledMessage(const std::string& title, const std::string& text) {
    (void)title;
    ShowMessage(text);
  }
  // The modal error message of an exception that left an event handler.
  virtual void ShowError(const std::string& text) = 0;
  // Runs a file-open dialog offering filters in order; the chosen file's full
  // path, or nullopt when cancelled.
  virtual std::optional<std::string> OpenFile(const std::vector<TFileFilter>& filters) = 0;
};

// The installed interface; when none is installed, the program's own: dialogs
// when a display is available, standard error otherwise.
IUserInterface& UserInterface();
// Installs ui (nullptr restores the program's own). Returns the previous one.
IUserInterface* SetUserInterface(IUserInterface* ui);

// Installs an interface for one scope and restores the previous one.
class TScopedUserInterface {
 public:
  explicit TScopedUserInterface(IUserInterface* ui) : prev_(SetUserInterface(ui)) {}
  ~TScopedUserInterface() { SetUserInterface(prev_); }
  TScopedUserInterface(const TScopedUserInterface&) = delete;
  TScopedUserInterface& operator=(const TScopedUserInterface&) = delete;

 private:
  IUserInterface* prev_;
};

// Shows text in a modal message, then logs "Показываем пользователю окно с
// текстом: " + text to the GUI channel.
void ShowUserMessage(const std::string& text);

// The window's file-open dialog: the caller sets Filter, runs Execute, and on
// true reads FileName.
class TOpenDialog {
 public:
  std::vector<TFileFilter> Filter;  // file types offered, in order
  std::string FileName;             // the chosen file's full path
  bool Execute();
};

// True when the Qt platform in use shows nothing (offscreen, minimal).
bool NoDisplayPlatform();
